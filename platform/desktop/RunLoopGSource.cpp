/*
 * Defines a custom GLib source that hands each wait to NSRunLoop. prepare asks the run loop for
 * the poll timeout, GLib polls the run loop's descriptor, check decides whether a turn is due, and
 * dispatch serves one turn and then calls afterTurn.
 */
#include "platform/desktop/RunLoopGSource.h"

#include <glib.h>

#include <memory>

#include "platform/foundation/NSRunLoop.h"

namespace {

struct Source {
    // base comes first so that GLib's GSource pointer can be cast to Source.
    GSource base;
    gpointer descriptorTag;
    std::function<void()>* afterTurn;
};

gboolean prepare(GSource*, gint* timeout) {
    *timeout = NSRunLoop::mainRunLoop()->prepareHostWait(NSDefaultRunLoopMode);
    // A zero timeout means work is due now, so the poll is skipped and dispatch follows.
    return *timeout == 0;
}

// A turn is due when the run loop's descriptor is ready (input, or a wake
// from another thread) or a timer or queued block is.
gboolean check(GSource* base) {
    auto* source = reinterpret_cast<Source*>(base);
    auto loop = NSRunLoop::mainRunLoop();
    loop->finishHostWait();
    if (g_source_query_unix_fd(base, source->descriptorTag) & G_IO_IN) return TRUE;
    // No input arrived, but a timer may have come due while polling, so the wait is prepared again
    // only to ask.
    const bool due = loop->prepareHostWait(NSDefaultRunLoopMode) == 0;
    loop->finishHostWait();
    return due;
}

gboolean dispatch(GSource* base, GSourceFunc, gpointer) {
    auto* source = reinterpret_cast<Source*>(base);
    NSRunLoop::mainRunLoop()->serveHostTurn(NSDefaultRunLoopMode);
    if (source->afterTurn && *source->afterTurn) (*source->afterTurn)();
    return G_SOURCE_CONTINUE;
}

void finalize(GSource* base) {
    auto* source = reinterpret_cast<Source*>(base);
    // GLib frees the GSource memory itself; only the heap function belongs to this code.
    delete source->afterTurn;
    source->afterTurn = nullptr;
}

GSourceFuncs functions = {prepare, check, dispatch, finalize, nullptr, nullptr};

}  // namespace

RunLoopGSource::RunLoopGSource(std::function<void()> afterTurn, GMainContext* context) {
    source_ = g_source_new(&functions, sizeof(Source));
    auto* source = reinterpret_cast<Source*>(source_);
    source->afterTurn = new std::function<void()>(std::move(afterTurn));
    source->descriptorTag =
        g_source_add_unix_fd(source_, NSRunLoop::mainRunLoop()->hostWaitDescriptor(), G_IO_IN);
    g_source_set_name(source_, "main run loop");
    g_source_attach(source_, context);
}

RunLoopGSource::~RunLoopGSource() {
    g_source_destroy(source_);
    g_source_unref(source_);
}
