// BASIC disk geometry and the cluster allocation table (FAT).

#include "disk/disk.h"
#include "disk/disk_state.h"

namespace {

DiskGeometry geometry{};
Fat table{};

// 2HD: a cluster is a whole track of 26 sectors; the directory track is cylinder 35 head 0.
constexpr DiskGeometry GEOMETRY_2HD{35, 0, 1, 24, 154, 26, 26};
// 2D: a cluster is half a track of 16 sectors; the directory track is cylinder 18 head 1.
constexpr DiskGeometry GEOMETRY_2D{18, 1, 1, 14, 160, 8, 16};

constexpr std::uint8_t MEDIA_2D = 0x00;
constexpr std::uint8_t MEDIA_2HD = 0x20;

bool allocatable(std::int32_t cluster)
{
    return table[cluster] == FAT_FREE && !is_directory_cluster(static_cast<std::uint8_t>(cluster));
}

}  // namespace

Fat& mutable_fat() { return table; }

void reset_layout()
{
    geometry = DiskGeometry{};
    table.fill(0);
}

bool select_geometry(std::uint8_t media_type)
{
    switch (media_type) {
    case MEDIA_2HD: geometry = GEOMETRY_2HD; return true;
    case MEDIA_2D: geometry = GEOMETRY_2D; return true;
    default: geometry = DiskGeometry{}; return false;
    }
}

const DiskGeometry& disk_geometry() { return geometry; }

const Fat& current_fat() { return table; }

// The FAT copies follow the directory on its track; the place goes by the media type byte alone.
FatPlace fat_place(std::uint8_t media_type)
{
    if (media_type == MEDIA_2HD) return {35, 0, {24, 25, 26}};
    return {18, 1, {14, 15, 16}};
}

bool load_fat() { 
    FatPlace place = fat_place(media_type());
    return read_sector(place.cylinder, place.head, place.sectors[0], table.data());
}

bool store_fat()
{
    const FatPlace place = fat_place(media_type());
    const std::uint8_t* const copies[] = {table.data(), table.data(), table.data()};
    // The copies stand in consecutive sectors and are found in one walk of their track. That stops
    // at the first copy not written; the ones after it are still tried, so that one bad sector does
    // not leave the others stale.
    const int written = write_sectors(place.cylinder, place.head, place.sectors[0], 3, copies);
    if (written == 3) return true;
    for (int copy = written + 1; copy < 3; ++copy)
        write_sector(place.cylinder, place.head, place.sectors[static_cast<std::size_t>(copy)], table.data());
    return false;
}

std::int32_t count_free_clusters()
{
    std::int32_t free = 0;
    for (std::int32_t c = 0; c < geometry.cluster_count; ++c)
        if (allocatable(c)) ++free;
    return free;
}

std::uint8_t first_free_cluster()
{
    for (std::int32_t c = 0; c < geometry.cluster_count; ++c)
        if (allocatable(c)) return static_cast<std::uint8_t>(c);
    return 0xFF;
}

std::int32_t clusters_needed(std::int32_t size)
{
    std::int32_t bytes = geometry.sectors_per_cluster * static_cast<std::int32_t>(SECTOR_SIZE);
    if (bytes == 0) return 0;
    return (size + bytes - 1) / bytes;
}

ClusterLocation cluster_location(std::uint8_t cluster)
{
    if (geometry.sectors_per_track == 0) return {0, 0, 0};
    std::int32_t s = cluster * geometry.sectors_per_cluster;
    return {static_cast<std::uint8_t>(s / (2 * geometry.sectors_per_track)),
            static_cast<std::uint8_t>((s / geometry.sectors_per_track) % 2),
            static_cast<std::uint8_t>(s % geometry.sectors_per_track + 1)};
}

bool is_directory_cluster(std::uint8_t cluster)
{
    if (geometry.sectors_per_track == 0) return false;
    ClusterLocation at = cluster_location(cluster);
    return at.cylinder == geometry.dir_cylinder && at.head == geometry.dir_head;
}
