// A BASIC disk over its D88 image: the geometry its media type gives, and the FAT read once.

#include "disk/basic_disk.h"

std::optional<BasicDisk> BasicDisk::open(DiskImage image)
{
    const auto geometry = select_geometry(image.media_type());
    if (!geometry) return std::nullopt;
    std::optional<BasicDisk> disk(BasicDisk(std::move(image), *geometry));
    // A FAT that cannot be read leaves every cluster taken, so that nothing is stored on the disk.
    static_cast<void>(disk->load_fat());
    return disk;
}

DiskResult BasicDisk::failed_write(CylHeadSector at) const
{
    return image_.sector_writable(at) ? DiskResult::WriteFailed : DiskResult::SectorNotFound;
}
