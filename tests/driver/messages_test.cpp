/*
 * Checks the console texts at the level of bytes, since they are stored already encoded and cannot
 * be read in an editor that expects UTF-8. A table pairs each constant with a readable form, and
 * one test converts the readable form and compares. The other two tests guard the line breaks that
 * the surrounding output depends on.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/messages.h"
#include "tests/support/shift_jis.h"

namespace {

// Each text of the console, beside its readable form; iconv's code page 932 conversion of the
// readable form must give the very bytes the tool prints.
struct Text {
    const char* constant;
    const char* bytes;
    const char* readable;
};
// Directives such as %-6s and 0x%02X are ASCII and pass through the conversion unchanged, so a
// changed width or order of arguments fails the comparison as well.
const Text texts[] = {
    {"MSG_BANNER", MSG_BANNER, "Morvane version 0.01\n"},
    {"MSG_NOTICE", MSG_NOTICE, "T88/CMTテープイメージのBASICプログラムをD88ディスクイメージへ書き込みます\n\n"},
    {"MSG_USAGE", MSG_USAGE, "usage : %s <tapeimage.t88> <diskimage.d88>\n"},
    {"MSG_USAGE_NOTE", MSG_USAGE_NOTE, "        拡張子は省略不可\n"},
    {"MSG_OPEN_FAILED", MSG_OPEN_FAILED, "%s のオープンに失敗しました\n"},
    {"MSG_UNSUPPORTED_MEDIA", MSG_UNSUPPORTED_MEDIA, "%s は対応していないメディアタイプ (0x%02X) のディスクイメージです\n"},
    {"MSG_NOT_BASIC_DISK", MSG_NOT_BASIC_DISK, "%s はN88-BASICのディスクイメージではありません\n"},
    {"MSG_DISK_DAMAGED", MSG_DISK_DAMAGED, "%s のディレクトリまたはFATが壊れています\n"},
    {"MSG_OPEN_AS_CMT", MSG_OPEN_AS_CMT, "%s をCMTファイルとしてオープンします\n"},
    {"MSG_OPEN_AS_T88", MSG_OPEN_AS_T88, "%s をT88ファイルとしてオープンします\n"},
    {"MSG_FINISHED", MSG_FINISHED, "完了しました\n"},
    {"MSG_T88_VERSION", MSG_T88_VERSION, "T88ファイルのバージョンはV%d.%dです\n"},
    {"MSG_FOUND_T88", MSG_FOUND_T88, "T88 : %-6s を発見しました → "},
    {"MSG_FOUND_CMT", MSG_FOUND_CMT, "CMT : %-6s を発見しました → "},
    {"MSG_WRITE_DONE", MSG_WRITE_DONE, "書き込み完了 : %s\n"},
    {"MSG_WRITE_FAILED", MSG_WRITE_FAILED, "書き込み失敗 : %s\n"},
    {"MSG_NO_DATA", MSG_NO_DATA, "………\n"},
};

TEST(Messages, EveryTextIsTheCodePage932FormOfItsReadableText)
{
    for (const Text& t : texts) {
        SCOPED_TRACE(t.constant);
        EXPECT_EQ(std::string(t.bytes), fixture::shift_jis(t.readable));
    }
}

TEST(Messages, NoticeIsOneLineAndAnEmptyLine)
{
    const std::string notice = MSG_NOTICE;
    // Stops the test before size() - 2 could wrap around on a shorter string.
    ASSERT_GE(notice.size(), 3u);
    // The first line feed is the one before last, so the notice has no break inside it.
    EXPECT_EQ(notice.find('\n'), notice.size() - 2);
    EXPECT_EQ(notice.substr(notice.size() - 2), "\n\n");
    EXPECT_EQ(notice.find('%'), std::string::npos);
}

TEST(Messages, FoundLinesLeaveTheLineOpen)
{
    // The outcome, such as MSG_WRITE_DONE, is printed behind this text on the same line.
    for (const char* text : {MSG_FOUND_T88, MSG_FOUND_CMT}) {
        const std::string s = text;
        EXPECT_EQ(s.find('\n'), std::string::npos);
        EXPECT_EQ(s.back(), ' ');
    }
}

}  // namespace
