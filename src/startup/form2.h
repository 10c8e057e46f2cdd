#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;

// The start-up screen: a picture with the title for about two seconds, then
// the main window.
class Form2 : public QWidget {
    Q_OBJECT
public:
    // showMain is run on the second tick to show the main window; prepareMain,
    // once the screen has first been drawn, to build it meanwhile.
    explicit Form2(std::function<void()> showMain, std::function<void()> prepareMain = {},
                   QWidget *parent = nullptr);

    QLabel *Picture1, *picLogo;
    QLabel *Label1, *lblCompanyProduct, *lblProductName, *lblCopyright;
    QTimer Timer10;
    qint16 splashticks = 0;

public slots:
    void Timer10_Timer();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_showMain;
    std::function<void()> m_prepareMain;
};
