// BASIC disk geometry and the cluster allocation table (FAT).

#include <algorithm>

#include "disk/basic_disk.h"

namespace {

// 2HD: a cluster is a whole track of 26 sectors; the directory track is cylinder 35 head 0.
constexpr DiskGeometry GEOMETRY_2HD{35, 0, 1, 24, 154, 26, 26};
// 2D: a cluster is half a track of 16 sectors; the directory track is cylinder 18 head 1.
constexpr DiskGeometry GEOMETRY_2D{18, 1, 1, 14, 160, 8, 16};

bool allocatable(const DiskGeometry& geometry, const Fat& fat, std::int32_t cluster)
{
    return fat[static_cast<std::size_t>(cluster)] == FAT_FREE &&
           !is_directory_cluster(geometry, static_cast<std::uint8_t>(cluster));
}

}  // namespace

std::optional<DiskGeometry> select_geometry(std::uint8_t media_type)
{
    switch (media_type) {
    case MEDIA_2HD: return GEOMETRY_2HD;
    case MEDIA_2D: return GEOMETRY_2D;
    default: return std::nullopt;
    }
}

std::int32_t clusters_needed(const DiskGeometry& geometry, std::int32_t size)
{
    const std::int32_t bytes = geometry.sectors_per_cluster * static_cast<std::int32_t>(SECTOR_SIZE);
    if (bytes == 0) return 0;
    return (size + bytes - 1) / bytes;
}

ClusterLocation cluster_location(const DiskGeometry& geometry, std::uint8_t cluster)
{
    if (geometry.sectors_per_track == 0) return {0, 0, 0};
    const std::int32_t s = cluster * geometry.sectors_per_cluster;
    return {static_cast<std::uint8_t>(s / (2 * geometry.sectors_per_track)),
            static_cast<std::uint8_t>((s / geometry.sectors_per_track) % 2),
            static_cast<std::uint8_t>(s % geometry.sectors_per_track + 1)};
}

std::int32_t directory_sector_count(const DiskGeometry& geometry) { return std::max(geometry.dir_span - 2, 0); }

std::uint8_t id_sector_number(const DiskGeometry& geometry)
{
    return static_cast<std::uint8_t>(geometry.dir_first_sector + geometry.dir_span - 2);
}

bool is_directory_cluster(const DiskGeometry& geometry, std::uint8_t cluster)
{
    if (geometry.sectors_per_track == 0) return false;
    const ClusterLocation at = cluster_location(geometry, cluster);
    return at.cylinder == geometry.dir_cylinder && at.head == geometry.dir_head;
}

// The FAT copies follow the directory on its track, in the last directory-span sector and the two
// after it.
FatPlace fat_place(const DiskGeometry& geometry)
{
    const auto first = static_cast<std::uint8_t>(geometry.dir_first_sector + geometry.dir_span - 1);
    return {geometry.dir_cylinder, geometry.dir_head,
            {first, static_cast<std::uint8_t>(first + 1), static_cast<std::uint8_t>(first + 2)}};
}

std::int32_t count_free_clusters(const DiskGeometry& geometry, const Fat& fat)
{
    std::int32_t free = 0;
    for (std::int32_t c = 0; c < geometry.cluster_count; ++c)
        if (allocatable(geometry, fat, c)) ++free;
    return free;
}

std::uint8_t first_free_cluster(const DiskGeometry& geometry, const Fat& fat)
{
    for (std::int32_t c = 0; c < geometry.cluster_count; ++c)
        if (allocatable(geometry, fat, c)) return static_cast<std::uint8_t>(c);
    return 0xFF;
}

bool BasicDisk::load_fat()
{
    const FatPlace place = fat_place();
    return image_.read_sector({place.cylinder, place.head, place.sectors[0]}, fat_);
}

bool BasicDisk::store_fat()
{
    const FatPlace place = fat_place();
    const std::uint8_t* const copies[] = {fat_.data(), fat_.data(), fat_.data()};
    // The copies stand in consecutive sectors and are found in one walk of their track. That stops
    // at the first copy not written; the ones after it are still tried, so that one bad sector does
    // not leave the others stale. The result is false by then, whatever they give.
    const int written = image_.write_sectors({place.cylinder, place.head, place.sectors[0]}, copies);
    if (written == 3) return true;
    for (int copy = written + 1; copy < 3; ++copy)
        static_cast<void>(image_.write_sector({place.cylinder, place.head, place.sectors[static_cast<std::size_t>(copy)]}, fat_));
    return false;
}

DiskResult BasicDisk::replace_fat(const Fat& fat)
{
    const FatPlace place = fat_place();
    const std::uint8_t* const copies[] = {fat.data(), fat.data(), fat.data()};
    // In one walk of their track, copy 1 first: copy 1 is the FAT every tool reads.
    const int written = image_.write_sectors({place.cylinder, place.head, place.sectors[0]}, copies);
    if (written == 3) {
        fat_ = fat;
        return DiskResult::Ok;
    }
    // The copy that failed may hold part of the new table; it and the ones before it get the old
    // one back, copy 1 first.
    for (int copy = 0; copy <= written; ++copy)
        static_cast<void>(image_.write_sector({place.cylinder, place.head, place.sectors[static_cast<std::size_t>(copy)]}, fat_));
    return failed_write({place.cylinder, place.head, place.sectors[static_cast<std::size_t>(written)]});
}
