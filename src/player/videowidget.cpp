/*
 * Picks and implements the widget mpv draws in: an OpenGL one where the probe approves it, else a
 * plain one showing the software renderer's image. In the OpenGL widget, mpv's renderer is built
 * in createRenderer(), once there are both a GL context and an mpv handle; new frames are posted
 * from mpv's thread to processUpdate(), which schedules a repaint, and paintGL() does the drawing.
 * The renderer is tied to its GL context, so it is created, used and freed with that context
 * current. To change to another mpv, call detachRenderer() first and attach() after it.
 */
#include "videowidget.h"

#include "videosoftrenderer.h"

#include "mpv/mpvplatform.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPointer>

#include <mpv/render_gl.h>

#include <vector>

void VideoSurface::notifyReady()
{
    // Queued so the player loads files outside initializeGL(), with no GL
    // context of ours current; the handler is looked up when the call runs.
    QMetaObject::invokeMethod(
        asWidget(),
        [this] {
            if (m_readyHandler)
                m_readyHandler();
        },
        Qt::QueuedConnection);
}

// Probes with a throwaway context on an offscreen surface, so no window appears. The locals free
// both on every return.
bool videoOpenGLUsable(bool *isSoftware)
{
    if (isSoftware)
        *isSoftware = false;
    // QOpenGLWidget crashes on platforms without windows of their own.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, as the two must be compatible for
    // makeCurrent().
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    if (isSoftware) {
        const auto *renderer =
            reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
        // glGetString() may return null, which becomes an empty name and counts as not software.
        // Lower case makes the searches below ignore case.
        const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
        *isSoftware = name.contains("llvmpipe") || name.contains("softpipe") ||
                      name.contains("software") || name.contains("swrast");
    }
    context.doneCurrent();
    return true;
}

VideoPlatform VideoPlatform::system()
{
    VideoPlatform platform;
    platform.hasRenderNode = &mpvplatform::hasRenderNode;
    platform.openGLUsable = [](bool *isSoftware) { return videoOpenGLUsable(isSoftware); };
    return platform;
}

bool chooseOpenGLVideo(const VideoPlatform &platform, bool anySoftGL)
{
    // No graphics card: OpenGL would be a software rasterizer, slower than
    // mpv's own software renderer, and loading it only to find that out
    // costs more memory than the rest of the program.
    if (!anySoftGL && !platform.hasRenderNode())
        return false;
    bool softGL = false;
    // The order matters: openGLUsable() fills softGL before the right side reads it. With OpenGL
    // working but softGL true, the answer is false unless anySoftGL is set.
    return platform.openGLUsable(&softGL) && (anySoftGL || !softGL);
}

VideoSurface *createVideoSurface(mpv_handle *mpv, bool preferSoftware, bool anySoftGL)
{
    // preferSoftware is tested first, so asking for software never loads a GL driver.
    if (!preferSoftware && chooseOpenGLVideo(VideoPlatform::system(), anySoftGL))
        return new VideoGLWidget(mpv);
    return new VideoSoftWidget(mpv);
}

// Only stores the handle: there is no GL context yet, so mpv's renderer waits for initializeGL().
VideoGLWidget::VideoGLWidget(mpv_handle *mpv, QWidget *parent) : QOpenGLWidget(parent), m_mpv(mpv)
{
    setFocusPolicy(Qt::StrongFocus);
    // Tells mpv when a frame has been shown, which it can use for its timing.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (m_render)
            mpv_render_context_report_swap(m_render);
    });
}

VideoGLWidget::~VideoGLWidget()
{
    // Has to happen here, while the GL context still exists; the base class destroys it
    // afterwards.
    releaseRenderer();
    // QOpenGLWidget's destructor destroys the context, whose signal must not
    // reach this half-destroyed object.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
}

bool VideoGLWidget::isRenderReady() const
{
    return m_render || m_fallback;
}

void VideoGLWidget::releaseRenderer()
{
    if (m_render)
        contextAboutToBeDestroyed();
    if (m_fallback)
        m_fallback->release();
    // With no handle, createRenderer() does nothing, so a later initializeGL() cannot build a
    // renderer on an mpv that has gone.
    m_mpv = nullptr;
}

VideoSurface::Detached VideoGLWidget::detachRenderer()
{
    Detached detached;
    if (m_render) {
        mpv_render_context *render = m_render;
        mpv_render_context_set_update_callback(render, nullptr, nullptr);
        m_render = nullptr;
        // The closure may run after the widget or its context is gone, so it holds both through
        // QPointer, which turns null on deletion. When there was no OpenGL renderer, freeGl stays
        // empty and must be tested before it is called.
        detached.freeGl = [self = QPointer<VideoGLWidget>(this),
                           gl = QPointer<QOpenGLContext>(context()), render] {
            // Only with the GL context it was made in; else never freed, and
            // kept reachable so leak checkers do not report it.
            if (!self || !gl || self->context() != gl) {
                static auto *kept = new std::vector<mpv_render_context *>;
                kept->push_back(render);
                return false;
            }
            self->makeCurrent();
            mpv_render_context_free(render);
            self->doneCurrent();
            return true;
        };
    }
    if (m_fallback) {
        detached.soft = m_fallback->takeContext();
        m_fallback.reset();
    }
    m_framePending = false;
    m_mpv = nullptr;
    QWidget::update();
    return detached;
}

// createRenderer() returns early while an old renderer or fallback is still held, so without a
// detachRenderer() before this the new mpv would get none.
void VideoGLWidget::attach(mpv_handle *mpv)
{
    m_mpv = mpv;
    if (!m_initialized || !context())
        return; // initializeGL() builds it once the widget shows
    // Qt makes the context current only around its own GL callbacks, and this call comes from
    // outside them.
    makeCurrent();
    createRenderer();
    doneCurrent();
}

// Expects the GL context to be current. The callback goes first so that mpv posts nothing more
// during the free.
void VideoGLWidget::freeRender()
{
    if (!m_render)
        return;
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
}

// Serves both the context's own signal and releaseRenderer(). A second call finds m_render null
// and frees nothing.
void VideoGLWidget::contextAboutToBeDestroyed()
{
    makeCurrent();
    freeRender();
    doneCurrent();
}

// mpv looks up its GL functions through this while the renderer is being created, so a context has
// to be current by then.
void *VideoGLWidget::procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

void VideoGLWidget::initializeGL()
{
    // The context is replaced when the widget moves to another window; mpv's
    // renderer is tied to it and has to go with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &VideoGLWidget::contextAboutToBeDestroyed, Qt::UniqueConnection);
    // Lets attach() know that it may build a renderer itself. After a change of context this
    // method runs again, and m_mpv, still set, gives the new context its renderer.
    m_initialized = true;
    createRenderer();
}

void VideoGLWidget::createRenderer()
{
    if (!m_mpv || m_render || m_fallback)
        return;

    mpv_opengl_init_params glInit{&VideoGLWidget::procAddress, nullptr};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_render, m_mpv, params) >= 0) {
        mpv_render_context_set_update_callback(m_render, &VideoGLWidget::onMpvUpdate, this);
    } else {
        m_render = nullptr;
        m_fallback = std::make_unique<VideoSoftRenderer>(m_mpv);
        m_fallback->setTargetSize(size() * devicePixelRatio());
        connect(m_fallback.get(), &VideoSoftRenderer::frameReady, this,
                qOverload<>(&QWidget::update));
    }
    // Sent for the fallback as well, so whoever waits for a renderer before loading a file is not
    // left waiting.
    notifyReady();
}

void VideoGLWidget::onMpvUpdate(void *self)
{
    // Called on an mpv thread: mpv may not be called from here, only posted to.
    auto *widget = static_cast<VideoGLWidget *>(self);
    if (!widget->m_updateQueued.exchange(true))
        QMetaObject::invokeMethod(widget, &VideoGLWidget::processUpdate, Qt::QueuedConnection);
}

void VideoGLWidget::processUpdate()
{
    // Reset first, so that an announcement made during the update call below is queued anew.
    m_updateQueued = false;
    // A hidden widget never paints; mpv drops the frames it was not asked for.
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)) {
        m_framePending = true;
        QWidget::update();
    }
}

void VideoGLWidget::renderFrame()
{
    // mpv wants device pixels, not Qt's logical ones: a 640x360 widget at ratio 1.5 is drawn as
    // 960x540.
    const qreal ratio = devicePixelRatioF();
    // QOpenGLWidget draws into a framebuffer of its own, so its id is asked for rather than
    // assumed to be 0.
    mpv_opengl_fbo target{int(defaultFramebufferObject()), int(width() * ratio),
                          int(height() * ratio), 0};
    // OpenGL counts rows from the bottom; without the flip the picture would stand on its head.
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

void VideoGLWidget::paintGL()
{
    if (m_render) {
        m_framePending = false;
        renderFrame();
    } else if (m_fallback) {
        // Costs nothing while the size is unchanged. After a resize it renders anew, and the
        // frameReady from that asks for one more repaint, which then finds the size equal and ends
        // there.
        m_fallback->setTargetSize(size() * devicePixelRatio());
        QPainter painter(this);
        m_fallback->paint(painter, rect());
    } else {
        // No renderer, as after a release or a detach: clear to black.
        QOpenGLFunctions *gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
}

VideoSoftWidget::VideoSoftWidget(mpv_handle *mpv, QWidget *parent)
    : QWidget(parent), m_renderer(std::make_unique<VideoSoftRenderer>(mpv))
{
    setFocusPolicy(Qt::StrongFocus);
    // paint() covers the whole rectangle with picture or black, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_renderer->setTargetSize(size() * devicePixelRatio());
    connect(m_renderer.get(), &VideoSoftRenderer::frameReady, this, qOverload<>(&QWidget::update));
}

VideoSoftWidget::~VideoSoftWidget()
{
    releaseRenderer();
}

bool VideoSoftWidget::isRenderReady() const
{
    // Known as soon as the constructor is done, unlike the OpenGL widget; this class never calls
    // notifyReady().
    return m_renderer->isValid();
}

void VideoSoftWidget::releaseRenderer()
{
    m_renderer->release();
}

VideoSurface::Detached VideoSoftWidget::detachRenderer()
{
    Detached detached;
    // The emptied renderer object stays, so m_renderer is never null and painting goes on in
    // black.
    detached.soft = m_renderer->takeContext();
    update();
    return detached;
}

void VideoSoftWidget::attach(mpv_handle *mpv)
{
    // The new renderer starts at its default size and without connections, as those ended with the
    // old object; both are set up again here.
    m_renderer = std::make_unique<VideoSoftRenderer>(mpv);
    m_renderer->setTargetSize(size() * devicePixelRatio());
    connect(m_renderer.get(), &VideoSoftRenderer::frameReady, this, qOverload<>(&QWidget::update));
}

void VideoSoftWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_renderer->paint(painter, rect());
}

void VideoSoftWidget::resizeEvent(QResizeEvent *event)
{
    m_renderer->setTargetSize(size() * devicePixelRatio());
    QWidget::resizeEvent(event);
}
