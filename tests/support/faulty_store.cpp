/*
 * Passes reads and writes on to a wrapped store, logs the writes and syncs, and bends the one its
 * fault picks; a log can then be laid over an image. Each write is counted first, then carried
 * out, cut or refused, then logged with the bytes that reached the store beneath, which is the
 * figure replaying goes by. Stores made by one opener share its log by reference, so the opener
 * must outlive them.
 */
#include "tests/support/faulty_store.h"

#include <algorithm>
#include <unistd.h>

namespace fixture {

Bytes replay(Bytes image, std::span<const StoreEvent> events)
{
    for (const StoreEvent& e : events) {
        // Skipping a write that starts at or past the end also keeps the subtraction below from
        // wrapping. One that runs over the end is clipped, so the image never grows: 10 bytes at
        // offset 96 of a 100-byte image lay down 4.
        if (e.kind != StoreEvent::Kind::Write || e.offset >= image.size()) continue;
        const std::size_t n = std::min<std::size_t>(e.reached, image.size() - static_cast<std::size_t>(e.offset));
        std::copy_n(e.bytes.begin(), n, image.begin() + static_cast<std::ptrdiff_t>(e.offset));
    }
    return image;
}

bool FaultyStore::write_at(std::uint64_t offset, std::span<const std::uint8_t> src)
{
    const std::uint64_t n = ++log_.writes;
    StoreEvent event{StoreEvent::Kind::Write, offset, Bytes(src.begin(), src.end()), 0, true};
    const Fault::Kind kind = fault_.kind;
    const bool chosen = n == fault_.at;
    if (chosen && kind == Fault::Kind::StopAtWrite) ::_exit(STOPPED_AT_WRITE);
    const bool cut = chosen && (kind == Fault::Kind::CutWrite || kind == Fault::Kind::CutThenFailFrom ||
                                kind == Fault::Kind::CutThenGoOn);
    // The ranged kinds need the test against 0, since n >= 0 would hold for every write; the
    // others compare for equality, and n starts at 1. CutThenGoOn is left out because it succeeds.
    const bool fails = (chosen && (kind == Fault::Kind::FailWrite || kind == Fault::Kind::CutWrite)) ||
                       ((kind == Fault::Kind::FailFrom || kind == Fault::Kind::CutThenFailFrom) && n >= fault_.at &&
                        fault_.at != 0);
    if (cut) log_.fault_struck = true;
    if (cut && kind == Fault::Kind::CutThenGoOn) {
        // Two writes beneath: the first bytes, then the rest, each logged as the store took it.
        const std::size_t first = std::min(fault_.bytes, src.size());
        StoreEvent head{StoreEvent::Kind::Write, offset, Bytes(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(first)), 0, true};
        head.ok = inner_->write_at(offset, src.first(first));
        head.reached = head.ok ? first : 0;
        StoreEvent rest{StoreEvent::Kind::Write, offset + first, Bytes(src.begin() + static_cast<std::ptrdiff_t>(first), src.end()), 0, true};
        // After a failed head the rest is not tried, yet it is still logged with nothing reached,
        // so this one counted write makes two events either way.
        rest.ok = head.ok && inner_->write_at(offset + first, src.subspan(first));
        rest.reached = rest.ok ? rest.bytes.size() : 0;
        const bool ok = head.ok && rest.ok;
        log_.events.push_back(std::move(head));
        log_.events.push_back(std::move(rest));
        return ok;
    }
    if (!fails) {
        event.ok = inner_->write_at(offset, src);
        event.reached = event.ok ? src.size() : 0;
    } else {
        log_.fault_struck = true;
        event.ok = false;
        if (cut) {
            const std::size_t bytes = std::min(fault_.bytes, src.size());
            if (bytes > 0 && inner_->write_at(offset, src.first(bytes))) event.reached = bytes;
        }
    }
    log_.events.push_back(std::move(event));
    // The event has been moved from, so the result is read back from the log.
    return log_.events.back().ok;
}

bool FaultyStore::sync()
{
    const std::uint64_t n = ++log_.syncs;
    StoreEvent event{StoreEvent::Kind::Sync, 0, {}, 0, true};
    // Syncs have their own count, so `at` here is not shifted by writes.
    if (fault_.kind == Fault::Kind::FailSync && n == fault_.at) {
        log_.fault_struck = true;
        event.ok = false;
    }
    log_.events.push_back(event);
    return event.ok;
}

OpenedStore FaultyOpener::open_image(const char* path, Access access)
{
    OpenedStore opened = StoreOpener::open_image(path, access);
    // The fault is copied into the store: changing the opener's fault later affects only images
    // opened afterwards.
    if (opened.store) opened.store = std::make_unique<FaultyStore>(std::move(opened.store), fault, log);
    return opened;
}

}  // namespace fixture
