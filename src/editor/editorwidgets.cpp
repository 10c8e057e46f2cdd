#include "editorwidgets.h"

#include "platform/ui.h"

#include <QPainter>

Shape::Shape(Kind kind, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_colour(colour)
{
    // A drawing only: clicks go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_kind == Filled) {
        p.fillRect(rect(), m_colour);
    } else {
        p.setPen(m_colour);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// The toolkit's default panel width: one inch.
constexpr double defaultPanelTwips = 1440;
// A panel's sunken border and the text's inset inside it, both sides.
constexpr int textMargin = 2 * (1 + 3) + 2;

StatusBar::StatusBar(int panels, QWidget *parent) : QWidget(parent)
{
    for (int i = 0; i < panels; ++i) {
        m_texts.append(QString());
        m_widths.append(defaultPanelTwips);
    }
}

void StatusBar::setPanelText(int panel, const QString &text)
{
    if (!valid(panel) || m_texts[panel - 1] == text)
        return;
    m_texts[panel - 1] = text;
    update();
}

QString StatusBar::panelText(int panel) const
{
    return valid(panel) ? m_texts.at(panel - 1) : QString();
}

void StatusBar::setPanelWidth(int panel, double twips)
{
    if (!valid(panel))
        return;
    m_widths[panel - 1] = qMax(0.0, twips);
    update();
}

double StatusBar::panelWidth(int panel) const
{
    return valid(panel) ? m_widths.at(panel - 1) : 0;
}

QRect StatusBar::panelRect(int panel) const
{
    if (!valid(panel))
        return QRect();
    double left = 0;
    for (int i = 1; i < panel; ++i)
        left += m_widths.at(i - 1);
    const int x = ui::px(left);
    int w = ui::px(left + m_widths.at(panel - 1)) - x;
    // The last panel holds the search's count: it grows to show its text
    // whole, so narrowing the window always brings the whole count in view.
    if (panel == panelCount())
        w = qMax(w, fontMetrics().horizontalAdvance(m_texts.at(panel - 1)) + textMargin);
    return QRect(x, 0, w, height());
}

void StatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int panel = 1; panel <= panelCount(); ++panel) {
        const QRect r = panelRect(panel).adjusted(1, 2, -1, -1);
        if (r.left() >= width())
            break;
        if (r.width() <= 0)
            continue;
        // Sunken panels, as a status bar draws them.
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect textRect = r.adjusted(3, 1, -3, -1);
        p.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(m_texts.at(panel - 1), Qt::ElideRight, textRect.width()));
    }
}
