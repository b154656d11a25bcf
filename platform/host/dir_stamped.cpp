// Listings kept by the directory's change time, where the kernel stamps it
// finely enough to tell every change from the one a lookup last saw.
//
// Every entry made, removed or renamed in a directory moves the
// directory's change time. Most file systems take it from a clock that
// ticks every few milliseconds, so a change made within the tick of a
// lookup would leave it as the lookup saw it. Since Linux 6.13, ext4, XFS,
// Btrfs and tmpfs take it from the fine clock where the coarse one would
// not move it and somebody has read it (multigrain time stamps): after a
// lookup has read the time stamp, the next change, by this program or any
// other, moves it. There a listing read at one lookup holds at the next
// as long as the time stamp stands still: one fstat in place of reading
// the whole directory, which made an install of many files into one
// directory cost as the square of their number.
//
// The program's own entries keep a listing current: right after making
// one, the directory's new time stamp becomes the listing's, the name
// added (note_entry_made). That is also where the stamps are checked. An
// entry that leaves the time stamp as it was shows a coarse one; one that
// moves it, where the time stamp was no older than the coarse clock's
// last tick at the lookup before, shows a fine one (a coarse stamp moves
// only at a tick, rarely in the moment between). A device's listings are
// trusted once two entries made on it showed fine stamps, and never after
// one showed a coarse stamp; until then every lookup reads the directory
// the other way (dir_listing.cpp).
#include "dir_spellings.h"
#include "dos_internal.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <time.h>

#include <map>

namespace hostdos {

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

struct StampedListing {
    timespec changed = {}; // the directory's change time the names are current at
    Spellings names;
};

struct Device {
    bool may_stamp_finely = false; // a kernel and file system that can
    bool coarse = false;           // an entry made here showed a coarse stamp
    int fine_stamps_seen = 0;
};

// Past this many directories every listing is dropped and read again on
// demand, which keeps the memory bounded.
constexpr size_t MAX_LISTINGS = 4096;
constexpr int FINE_STAMPS_NEEDED = 2;

bool allowed = true;
std::map<dev_t, Device> devices;
std::map<DirectoryId, StampedListing> listings;

// The last lookup, in whose directory the next entry may be made: the
// directory, its change time then and the coarse clock read right after.
struct Lookup {
    bool valid = false;
    DirectoryId id;
    timespec changed = {};
    timespec tick = {};
} last_lookup;

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool kernel_stamps_finely() {
    static int known = -1;
    if (known < 0) {
        utsname name;
        unsigned major = 0;
        unsigned minor = 0;
        const char* at = name.release;
        if (uname(&name) == 0) {
            for (; *at >= '0' && *at <= '9'; ++at) {
                major = major * 10 + static_cast<unsigned>(*at - '0');
            }
            for (at += *at == '.' ? 1 : 0; *at >= '0' && *at <= '9'; ++at) {
                minor = minor * 10 + static_cast<unsigned>(*at - '0');
            }
        }
        known = major > 6 || (major == 6 && minor >= 13) ? 1 : 0;
    }
    return known == 1;
}

bool file_system_stamps_finely(int directory) {
    struct statfs system;
    if (fstatfs(directory, &system) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

Device& device_of(dev_t id, int directory) {
    auto found = devices.find(id);
    if (found != devices.end()) {
        return found->second;
    }
    Device& device = devices[id];
    device.may_stamp_finely = kernel_stamps_finely() && file_system_stamps_finely(directory);
    return device;
}

void forget_device(dev_t id) {
    for (auto listing = listings.begin(); listing != listings.end();) {
        listing = listing->first.first == id ? listings.erase(listing) : std::next(listing);
    }
}

} // namespace

StampedAnswer stamped_find(int directory, const std::string& upper, std::string& found) {
    last_lookup.valid = false;
    struct stat info;
    if (!allowed || fstat(directory, &info) != 0) {
        return STAMPED_UNUSABLE;
    }
    Device& device = device_of(info.st_dev, directory);
    if (!device.may_stamp_finely || device.coarse) {
        return STAMPED_UNUSABLE;
    }
    DirectoryId id{info.st_dev, info.st_ino};
    last_lookup.valid = true;
    last_lookup.id = id;
    last_lookup.changed = info.st_ctim;
    clock_gettime(CLOCK_REALTIME_COARSE, &last_lookup.tick);
    if (device.fine_stamps_seen < FINE_STAMPS_NEEDED) {
        return STAMPED_UNUSABLE;
    }
    auto listing = listings.find(id);
    if (listing == listings.end() || !same_time(listing->second.changed, info.st_ctim)) {
        if (listing == listings.end()) {
            if (listings.size() >= MAX_LISTINGS) {
                listings.clear();
            }
            listing = listings.emplace(id, StampedListing()).first;
        }
        // The time stamp was read before the names: whatever changes the
        // directory meanwhile moves it past the one kept.
        listing->second.changed = info.st_ctim;
        listing->second.names.clear();
        if (!read_directory(directory, listing->second.names)) {
            listings.erase(listing);
            last_lookup.valid = false;
            return STAMPED_UNUSABLE;
        }
    }
    return first_spelling(listing->second.names, upper, found) ? STAMPED_FOUND : STAMPED_ABSENT;
}

void note_entry_made(int directory, const std::string& name) {
    if (!last_lookup.valid) {
        return;
    }
    last_lookup.valid = false;
    struct stat info;
    if (fstat(directory, &info) != 0) {
        return;
    }
    DirectoryId id{info.st_dev, info.st_ino};
    if (id != last_lookup.id) {
        return;
    }
    Device& device = devices[info.st_dev];
    if (!later(info.st_ctim, last_lookup.changed)) {
        device.coarse = true;
        forget_device(info.st_dev);
        return;
    }
    if (device.fine_stamps_seen < FINE_STAMPS_NEEDED) {
        if (!later(last_lookup.tick, last_lookup.changed)) {
            ++device.fine_stamps_seen;
        }
        return;
    }
    // Current when the lookup read the time stamp, and nothing but this
    // entry made since (a change by another program in the moment between
    // would be missed here, as it would between any lookup and the entry
    // made after it).
    auto listing = listings.find(id);
    if (listing != listings.end() && same_time(listing->second.changed, last_lookup.changed)) {
        listing->second.changed = info.st_ctim;
        add_name(listing->second.names, name.c_str());
    }
}

void allow_stamped_listings(bool allow) {
    allowed = allow;
    reset_stamped_listings();
}

void reset_stamped_listings() {
    devices.clear();
    listings.clear();
    last_lookup = Lookup();
}

} // namespace hostdos
