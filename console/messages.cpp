// The console texts as Shift-JIS bytes. Each literal is split where a hex escape would otherwise
// swallow the letter or digit that follows it.

#include "console/messages.h"

#include <cstdarg>
#include <cstdio>

#include "common/version.h"

// "Morvane version 0.01\n", the version from the CMake project
const char MSG_BANNER[] = "Morvane version " MORVANE_VERSION "\n";

// "T88/CMTテープイメージのBASICプログラムをD88ディスクイメージへ書き込みます\n\n"
const char MSG_NOTICE[] =
    "T88/CMT\x83" "e\x81[\x83v\x83" "C\x83\x81\x81[\x83W\x82\xCC" "BASIC\x83v\x83\x8D\x83O\x83\x89\x83\x80"
    "\x82\xF0" "D88\x83" "f\x83" "B\x83X\x83N\x83" "C\x83\x81\x81[\x83W\x82\xD6\x8F\x91\x82\xAB\x8D\x9E"
    "\x82\xDD\x82\xDC\x82\xB7\n\n";

// "usage : %s <tapeimage.t88> <diskimage.d88>\n"
const char MSG_USAGE[] = "usage : %s <tapeimage.t88> <diskimage.d88>\n";

// "        拡張子は省略不可\n"
const char MSG_USAGE_NOTE[] = "        \x8Ag\x92\xA3\x8Eq\x82\xCD\x8F\xC8\x97\xAA\x95s\x89\xC2\n";

// "%s のオープンに失敗しました\n"
const char MSG_OPEN_FAILED[] =
    "%s \x82\xCC\x83I\x81[\x83v\x83\x93\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";

// "%s は対応していないメディアタイプ (0x%02X) のディスクイメージです\n"
const char MSG_UNSUPPORTED_MEDIA[] =
    "%s \x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x83\x81\x83" "f\x83" "B\x83"
    "A\x83^\x83" "C\x83v (0x%02X) \x82\xCC\x83" "f\x83" "B\x83X\x83N\x83" "C\x83\x81\x81[\x83W\x82\xC5"
    "\x82\xB7\n";

// "%s はN88-BASICのディスクイメージではありません\n"
const char MSG_NOT_BASIC_DISK[] =
    "%s \x82\xCDN88-BASIC\x82\xCC\x83" "f\x83" "B\x83X\x83N\x83" "C\x83\x81\x81[\x83W\x82\xC5\x82\xCD\x82\xA0"
    "\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";

// "%s のディレクトリまたはFATが壊れています\n"
const char MSG_DISK_DAMAGED[] =
    "%s \x82\xCC\x83" "f\x83" "B\x83\x8C\x83N\x83g\x83\x8A\x82\xDC\x82\xBD\x82\xCD" "FAT\x82\xAA\x89\xF3\x82\xEA"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB7\n";

// "%s をCMTファイルとしてオープンします\n"
const char MSG_OPEN_AS_CMT[] =
    "%s \x82\xF0" "CMT\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x82\xB5\x82\xC4\x83I\x81[\x83v\x83\x93\x82\xB5"
    "\x82\xDC\x82\xB7\n";

// "%s をT88ファイルとしてオープンします\n"
const char MSG_OPEN_AS_T88[] =
    "%s \x82\xF0T88\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x82\xB5\x82\xC4\x83I\x81[\x83v\x83\x93\x82\xB5"
    "\x82\xDC\x82\xB7\n";

// "完了しました\n"
const char MSG_FINISHED[] = "\x8A\xAE\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";

// "T88ファイルのバージョンはV%d.%dです\n"
const char MSG_T88_VERSION[] =
    "T88\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x83o\x81[\x83W\x83\x87\x83\x93\x82\xCDV%d.%d\x82\xC5\x82\xB7\n";

// "T88 : %-6s を発見しました → "
const char MSG_FOUND_T88[] = "T88 : %-6s \x82\xF0\x94\xAD\x8C\xA9\x82\xB5\x82\xDC\x82\xB5\x82\xBD \x81\xA8 ";

// "CMT : %-6s を発見しました → "
const char MSG_FOUND_CMT[] = "CMT : %-6s \x82\xF0\x94\xAD\x8C\xA9\x82\xB5\x82\xDC\x82\xB5\x82\xBD \x81\xA8 ";

// "書き込み完了 : %s\n"
const char MSG_WRITE_DONE[] = "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8A\xAE\x97\xB9 : %s\n";

// "書き込み失敗 : %s\n"
const char MSG_WRITE_FAILED[] = "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8E\xB8\x94s : %s\n";

// "………\n"
const char MSG_NO_DATA[] = "\x81" "c\x81" "c\x81" "c\n";

void print_message(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}
