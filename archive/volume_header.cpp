// The header in front of each further disk's part of the archive.
#include "archive/volume.h"
#include "catalogue/settings.h"
#include "platform.h"

const char VOLUME_SIGNATURE[VOLUME_SIGNATURE_BYTES + 1] = "ZQDISK\x1A";

bool volume_header_matches(const uint8_t* header, uint16_t disk, const DiskSet& set,
                           uint32_t* part_bytes) {
    if (memcmp(header, VOLUME_SIGNATURE, VOLUME_SIGNATURE_BYTES) != 0 ||
        header[VOLUME_DISK_AT] != disk || read_le32(header + VOLUME_IDENTITY_AT) != set.identity) {
        return false;
    }
    *part_bytes = read_le32(header + VOLUME_PART_BYTES_AT);
    return *part_bytes != 0;
}
