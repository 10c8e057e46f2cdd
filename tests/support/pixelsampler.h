#pragma once

#include "soundserver.h"

#include <QPoint>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

// What the screen shows, as a user sees it: one pixel of the X server's root
// window read as often as the server answers, on a connection of its own, on
// the same clock as the sound recorder.
namespace pixels {

struct Sample {
    double ms;
    quint32 rgb;
};

// Reads one pixel of the root window in a loop on its own X connection and
// keeps the samples where the colour changed.
class PixelSampler {
public:
    bool start(QPoint where)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (!m_connection || xcb_connection_has_error(m_connection))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_where = where;
        m_stop = false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    ~PixelSampler() { stop(); }

    std::vector<Sample> changes() const
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    double samplesPerSecond() const
    {
        std::lock_guard lock(m_mutex);
        return m_count > 1 ? (m_count - 1) * 1000.0 / (m_lastMs - m_firstMs) : 0;
    }

private:
    void run()
    {
        quint32 last = 0xffffffff;
        while (!m_stop) {
            const xcb_get_image_cookie_t cookie =
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(m_where.x()),
                              qint16(m_where.y()), 1, 1, ~0u);
            xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
            const double at = sound::steadyMs();
            if (!reply)
                break;
            quint32 rgb = 0;
            if (xcb_get_image_data_length(reply) >= 3) {
                const uint8_t *p = xcb_get_image_data(reply);
                rgb = quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]; // BGRX
            }
            free(reply);
            std::lock_guard lock(m_mutex);
            if (m_count++ == 0)
                m_firstMs = at;
            m_lastMs = at;
            if (rgb != last)
                m_changes.push_back({at, rgb});
            last = rgb;
        }
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    QPoint m_where;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Sample> m_changes;
    qint64 m_count = 0;
    double m_firstMs = 0, m_lastMs = 0;
};

} // namespace pixels
