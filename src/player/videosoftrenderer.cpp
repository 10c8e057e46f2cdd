/*
 * Turns mpv's video into a QImage on the CPU and tells listeners through frameReady when a new
 * picture is in it. mpv's callback only posts processUpdate to the GUI thread, which asks mpv
 * whether a frame is due and has render() draw it into m_frame; paint() then copies that image
 * out. Once release() or takeContext() has nulled m_render, nothing is rendered and paint() fills
 * with black.
 */
#include "videosoftrenderer.h"

#include <QPainter>

#include <mpv/render.h>

VideoSoftRenderer::VideoSoftRenderer(mpv_handle *mpv, QObject *parent) : QObject(parent)
{
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv && mpv_render_context_create(&m_render, mpv, params) < 0)
        m_render = nullptr;
    if (m_render)
        mpv_render_context_set_update_callback(m_render, &VideoSoftRenderer::onMpvUpdate, this);
}

VideoSoftRenderer::~VideoSoftRenderer()
{
    release();
}

void VideoSoftRenderer::release()
{
    if (!m_render)
        return;
    // Clearing the callback first guarantees mpv never calls into a dead object.
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
    m_frame = QImage();
}

// The caller owns the returned context and has to free it. The callback is cleared first because
// the context may outlive this object.
mpv_render_context *VideoSoftRenderer::takeContext()
{
    mpv_render_context *render = m_render;
    if (render)
        mpv_render_context_set_update_callback(render, nullptr, nullptr);
    m_render = nullptr;
    m_frame = QImage();
    return render;
}

void VideoSoftRenderer::setTargetSize(const QSize &size)
{
    // At least 1x1, since an empty size would give a null image with no pixels for mpv to write
    // to.
    const QSize bounded = size.expandedTo(QSize(1, 1));
    if (bounded == m_size)
        return;
    m_size = bounded;
    // A paused picture has no new frame coming, so redraw it at the new size.
    render();
}

void VideoSoftRenderer::paint(QPainter &painter, const QRect &target) const
{
    // The source rectangle leaves out the row padding: a picture 322 wide sits in an image 336
    // wide, whose last 14 columns are not picture.
    if (m_frame.isNull())
        painter.fillRect(target, Qt::black);
    else
        painter.drawImage(target, m_frame, QRect(QPoint(0, 0), m_size));
}

void VideoSoftRenderer::onMpvUpdate(void *self)
{
    // Called on an mpv thread: mpv may not be called from here, only posted to.
    auto *renderer = static_cast<VideoSoftRenderer *>(self);
    // Announcements arriving before the GUI thread gets round to the first one share its queued
    // call.
    if (!renderer->m_updateQueued.exchange(true))
        QMetaObject::invokeMethod(renderer, &VideoSoftRenderer::processUpdate,
                                  Qt::QueuedConnection);
}

void VideoSoftRenderer::processUpdate()
{
    // Reset before mpv is asked, so an announcement arriving during the call queues another one
    // instead of being lost.
    m_updateQueued = false;
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        render();
}

void VideoSoftRenderer::render()
{
    if (!m_render)
        return;
    // Rows padded to 64 bytes let mpv's converters take their fast paths.
    const int paddedWidth = (m_size.width() + 15) / 16 * 16;
    if (m_frame.width() != paddedWidth || m_frame.height() != m_size.height())
        m_frame = QImage(paddedWidth, m_size.height(), QImage::Format_RGBX8888);
    int size[2] = {m_size.width(), m_size.height()};
    // Has to match the image's Format_RGBX8888: red, green, blue and one unused byte per pixel.
    char format[] = "rgb0";
    size_t stride = size_t(m_frame.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},      {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_render, params) >= 0)
        emit frameReady();
}
