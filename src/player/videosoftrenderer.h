#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>

struct mpv_handle;
struct mpv_render_context;
class QPainter;
class QRect;

// Draws mpv's picture on the CPU into an image, for places without usable
// OpenGL. Frames are rendered on the GUI thread as mpv announces them; the
// widget only paints the latest image.
class VideoSoftRenderer : public QObject {
    Q_OBJECT
public:
    explicit VideoSoftRenderer(mpv_handle *mpv, QObject *parent = nullptr);
    ~VideoSoftRenderer() override;

    // False when mpv refused to create the renderer.
    bool isValid() const { return m_render != nullptr; }

    // Size in device pixels the picture is scaled to.
    void setTargetSize(const QSize &size);
    void paint(QPainter &painter, const QRect &target) const;
    const QImage &frame() const { return m_frame; }

    // Frees mpv's side; must run before the mpv handle is destroyed.
    void release();
    // Lets go of mpv's side without freeing it (see VideoSurface::detachRenderer).
    mpv_render_context *takeContext();

signals:
    void frameReady();

private:
    static void onMpvUpdate(void *self);
    void processUpdate();
    void render();

    mpv_render_context *m_render = nullptr;
    QImage m_frame;
    QSize m_size{320, 240};
    std::atomic_bool m_updateQueued{false};
};
