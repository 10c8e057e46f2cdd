#pragma once

#include <QOpenGLWidget>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
class VideoSoftRenderer;

// What the player needs from the widget mpv draws in. mpv must have a render
// context before a file is loaded, or it plays without picture; the OpenGL
// widget only gets one once it is first shown.
class VideoSurface {
public:
    virtual ~VideoSurface() = default;
    virtual QWidget *asWidget() = 0;
    virtual bool isRenderReady() const = 0;
    // Frees the render context and forgets the mpv handle; the widget paints
    // black from then on. Must run before the mpv handle is destroyed.
    virtual void releaseRenderer() = 0;
    // For an mpv that may be stuck: lets go of the renderer without freeing
    // it (freeing waits for mpv's core) and forgets the handle. A software
    // render context is handed back for the caller to free away from the GUI
    // thread. An OpenGL one can only be freed with its GL context current on
    // this thread: freeGl does that later, on the GUI thread, once mpv is
    // free again (false, and the context kept for good, when the widget or
    // its GL context has gone by then).
    struct Detached {
        mpv_render_context *soft = nullptr;
        std::function<bool()> freeGl;
    };
    virtual Detached detachRenderer() = 0;
    // Draws from another mpv from now on (after detachRenderer()).
    virtual void attach(mpv_handle *mpv) = 0;
    // Told (on the GUI thread, outside any GL call) once the renderer exists.
    void setReadyHandler(std::function<void()> handler) { m_readyHandler = std::move(handler); }

protected:
    void notifyReady();

private:
    std::function<void()> m_readyHandler;
};

// Creates the OpenGL widget where OpenGL runs on a graphics card (or anywhere
// it works, with anySoftGL), else the software one.
VideoSurface *createVideoSurface(mpv_handle *mpv, bool preferSoftware, bool anySoftGL = false);

// True when an OpenGL context can be created and made current here; tells
// through isSoftware whether a software rasterizer draws it. Loads the GL
// driver into the process for good (a software rasterizer is tens of MiB).
bool videoOpenGLUsable(bool *isSoftware = nullptr);

// What the choice of video widget asks of the machine; tests replace it.
struct VideoPlatform {
    // A graphics card's render node (/dev/dri/renderD*) is there. Without
    // one, OpenGL can only be a software rasterizer.
    std::function<bool()> hasRenderNode;
    // Tries OpenGL here (videoOpenGLUsable).
    std::function<bool(bool *isSoftware)> openGLUsable;
    static VideoPlatform system();
};

// Whether the picture is drawn with OpenGL: on a graphics card, or wherever
// OpenGL works with anySoftGL. The probe that loads a GL driver only runs
// where its answer is not known beforehand.
bool chooseOpenGLVideo(const VideoPlatform &platform, bool anySoftGL);

// Draws through mpv's OpenGL renderer into the widget's framebuffer. Falls back
// to mpv's software renderer, painted with QPainter, if mpv rejects the context.
class VideoGLWidget : public QOpenGLWidget, public VideoSurface {
    Q_OBJECT
public:
    explicit VideoGLWidget(mpv_handle *mpv, QWidget *parent = nullptr);
    ~VideoGLWidget() override;

    QWidget *asWidget() override { return this; }
    bool isRenderReady() const override;
    void releaseRenderer() override;
    Detached detachRenderer() override;
    void attach(mpv_handle *mpv) override;
    bool usesSoftwareFallback() const { return m_fallback != nullptr; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void onMpvUpdate(void *self);
    static void *procAddress(void *ctx, const char *name);
    void processUpdate();
    void createRenderer();
    void renderFrame();
    void freeRender();
    void contextAboutToBeDestroyed();

    mpv_handle *m_mpv;
    mpv_render_context *m_render = nullptr;
    std::unique_ptr<VideoSoftRenderer> m_fallback;
    std::atomic_bool m_updateQueued{false};
    bool m_framePending = false; // announced by mpv, not yet rendered
    bool m_initialized = false;
};

// Plain widget showing the software renderer's image.
class VideoSoftWidget : public QWidget, public VideoSurface {
    Q_OBJECT
public:
    explicit VideoSoftWidget(mpv_handle *mpv, QWidget *parent = nullptr);
    ~VideoSoftWidget() override;

    QWidget *asWidget() override { return this; }
    bool isRenderReady() const override;
    void releaseRenderer() override;
    Detached detachRenderer() override;
    void attach(mpv_handle *mpv) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<VideoSoftRenderer> m_renderer;
};
