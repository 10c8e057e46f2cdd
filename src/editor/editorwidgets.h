#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

// A rectangle drawn on a window: filled without border, or outlined.
class Shape : public QWidget {
    Q_OBJECT
public:
    enum Kind { Filled, Outlined };
    Shape(Kind kind, const QColor &colour, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QColor m_colour;
};

// A status bar of text panels side by side. Widths are in twips; a panel
// may lie partly or wholly beyond the bar's visible end. Panels count from 1.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(int panels = 3, QWidget *parent = nullptr);

    int panelCount() const { return int(m_texts.size()); }
    void setPanelText(int panel, const QString &text);
    QString panelText(int panel) const;
    void setPanelWidth(int panel, double twips); // below 0 counts as 0
    double panelWidth(int panel) const;
    // Where a panel lies on the bar, in pixels.
    QRect panelRect(int panel) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool valid(int panel) const { return panel >= 1 && panel <= panelCount(); }

    QStringList m_texts;
    QList<double> m_widths;
};
