// The host names of a directory by their upper-case spelling, so that
// finding the entry a DOS name stands for does not read the whole directory
// at every lookup (an install of 10,000 files into one directory would read
// it 10,000 times).
//
// Where the file system stamps a directory's changes finely, a listing is
// checked by its time stamp (dir_stamped.cpp). Elsewhere it is read once
// per directory and then kept current by inotify: the kernel queues every
// entry made, removed or renamed in a watched directory, by this program or
// any other, before the call that made it returns, and every lookup applies
// what is queued first. So a listing is never older than the last change
// made before the lookup, which a coarse time stamp (a few milliseconds)
// could not promise. Without inotify every lookup reads the directory, as
// it always did.
//
// A watch has a price of its own, paid when the program ends: closing an
// inotify instance that held watches waits for a kernel grace period (on
// the development machine under a millisecond when it is quiet, 5 to 15 ms
// when it is busy: more than a whole small install takes). So a run reads
// the directory at each lookup, as without inotify, until those reads have
// cost about what the grace period can, and watches from then on: a small
// install never waits for it, a large one waits once.
#include "dir_spellings.h"
#include "dos_internal.h"

#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <map>
#include <unordered_map>

namespace hostdos {

namespace {

struct Listing {
    int watch = -1;
    Spellings names;
};

using DirectoryId = std::pair<dev_t, ino_t>;

// Past this many watched directories every listing is dropped and read
// again on demand, which keeps the kernel's watches bounded.
constexpr size_t MAX_LISTINGS = 4096;
constexpr uint32_t WATCHED =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

// The reads at each lookup a run makes before it watches, counted as the
// entries read plus READ_COST for each read's calls (on ext4 here a read
// costs about 6 microseconds and an entry 0.34): about 3 ms, what the grace
// period takes on a busy machine. An install of a hundred files into one
// directory never watches (it reads 2-3 ms more than a watched one, which
// on a quiet machine, where the grace period is under a millisecond, it
// loses); one of thousands watches from about the 120th file.
constexpr size_t UNWATCHED_BUDGET = 9000;
constexpr size_t READ_COST = 18;

size_t unwatched_spent = 0;
int notify_fd = -1;
bool notify_failed = false;
std::map<DirectoryId, Listing> listings;
std::unordered_map<int, DirectoryId> by_watch;

void forget(std::map<DirectoryId, Listing>::iterator listing) {
    inotify_rm_watch(notify_fd, listing->second.watch);
    by_watch.erase(listing->second.watch);
    listings.erase(listing);
}

void forget_all() {
    while (!listings.empty()) {
        forget(listings.begin());
    }
}

void apply_event(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
        forget_all(); // events were lost: read every directory again
        return;
    }
    auto id = by_watch.find(event.wd);
    if (id == by_watch.end()) {
        return;
    }
    auto listing = listings.find(id->second);
    if ((event.mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) {
        forget(listing);
    } else if (event.len != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        add_name(listing->second.names, event.name);
    } else if (event.len != 0 && (event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        remove_name(listing->second.names, event.name);
    }
}

void apply_pending_events() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(notify_fd, buffer, sizeof buffer);
        if (got <= 0) {
            return; // EAGAIN: nothing queued
        }
        for (ssize_t at = 0; at < got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
            apply_event(*event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // Room was left for another event: the queue was read to its end
        // (what comes after is as new as after an empty read).
        if (static_cast<size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer) {
            return;
        }
    }
}

// The first spelling in byte order of upper in the directory, read now;
// false when there is none or the directory cannot be read.
bool scan_directory(int directory, const std::string& upper, std::string& found) {
    bool any = false;
    size_t entries = 0;
    bool read = visit_directory(directory, entries, [&](const char* name) {
        if (is_other_spelling(name, upper) && (!any || found > name)) {
            found = name;
            any = true;
        }
    });
    unwatched_spent += entries + READ_COST;
    return read && any;
}

// The directory's listing, read now and watched from now on; nullptr when
// it cannot be watched (then names is read for this lookup alone).
const Spellings* watched_listing(int directory, Spellings& names) {
    struct stat info;
    if (fstat(directory, &info) != 0) {
        return nullptr;
    }
    DirectoryId id{info.st_dev, info.st_ino};
    if (notify_fd < 0 && !notify_failed) {
        notify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        notify_failed = notify_fd < 0;
    }
    if (notify_fd >= 0) {
        apply_pending_events();
        auto found = listings.find(id);
        if (found != listings.end()) {
            return &found->second.names;
        }
        if (listings.size() >= MAX_LISTINGS) {
            forget_all();
        }
        // Watched before it is read, so that nothing made meanwhile is missed.
        std::string path = "/proc/self/fd/" + std::to_string(directory);
        int watch = inotify_add_watch(notify_fd, path.c_str(), WATCHED);
        if (watch >= 0) {
            Listing& listing = listings[id];
            listing.watch = watch;
            by_watch[watch] = id;
            if (read_directory(directory, listing.names)) {
                return &listing.names;
            }
            forget(listings.find(id));
        }
    }
    return read_directory(directory, names) ? &names : nullptr;
}

} // namespace

bool find_spelling(int directory, const std::string& upper, std::string& found) {
    StampedAnswer stamped = stamped_find(directory, upper, found);
    if (stamped != STAMPED_UNUSABLE) {
        return stamped == STAMPED_FOUND;
    }
    if (notify_fd < 0 && unwatched_spent < UNWATCHED_BUDGET) {
        return scan_directory(directory, upper, found);
    }
    Spellings unwatched;
    const Spellings* names = watched_listing(directory, unwatched);
    if (names == nullptr) {
        return false;
    }
    return first_spelling(*names, upper, found);
}

void reset_listings() {
    reset_stamped_listings();
    forget_all();
    if (notify_fd >= 0) {
        close(notify_fd);
    }
    notify_fd = -1;
    notify_failed = false;
    unwatched_spent = 0;
}

} // namespace hostdos
