// Tokenises N88-BASIC program text for the tests, storing it as the machine's tokeniser does, for
// the common keywords and constants (an independent table, from the token codes of the format):
//
//   auto program = tokenise("10 PRINT \"HI\"\n20 GOTO 10\n");   // a BasicProgram
//   auto body = tokenise_body("IF A=1 THEN 20");               // the body bytes alone
//
// Keywords are matched longest first wherever they stand outside strings, REM and DATA text;
// ' is stored as : REM ', ELSE as : ELSE, WHILE as WHILE +, ? as PRINT. Numbers: 0-9 as 0x11-0x1A,
// 10-255 as 0x0F, 256-32767 as 0x1C, other integers and those with '.', 'E' or '!' as singles,
// with 'D' or '#' as doubles (Microsoft binary format, the nearest value), a number after GOTO,
// GOSUB, THEN, ELSE, RESTORE, RUN, RETURN (and the commas of ON ... GOTO) as a line number 0x0E;
// &H and &O (or &) constants. Digits that continue a name stay characters. The text is UTF-8:
// ASCII, the yen sign (0x5C) and half-width katakana; anything else throws.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/cmt_builder.h"
#include "tests/support/d88_builder.h"

namespace fixture {

Bytes tokenise_body(const std::string& text);
// Lines "NUMBER BODY", one a line; the one space after the number is not stored.
BasicProgram tokenise(const std::string& text);

// A value in Microsoft binary format, rounded to the nearest (halves away from zero).
Bytes mbf_single(long double value);
Bytes mbf_double(long double value);

// A program in LIST's spacing that touches most of what a listing holds: katakana in REM, quotes
// and DATA, ELSE, WHILE, `'`, functions, every kind of constant.
inline constexpr const char* SAMPLE_PROGRAM_TEXT =
    "10 REM ｻﾝﾌﾟﾙ\n"
    "20 CLS:PRINT \"ﾊﾛｰ\";TAB(10);\"WORLD\"\n"
    "30 FOR I=1 TO 10 STEP 2:PRINT I*3.14159:NEXT I\n"
    "40 IF A=1 THEN 20 ELSE 30\n"
    "50 A$=LEFT$(B$,3)+CHR$(65):X=X¥2 MOD 7\n"
    "60 WHILE X<100:X=X+.5:WEND\n"
    "70 DATA 1,ABC,\"D:E\",ｱｲｳ\n"
    "80 GOSUB 1000:ON N GOTO 10,20,30\n"
    "90 PRINT &HFF;&O17;1E+06;1.5#;100000!;-32767\n"
    "100 'ｺﾒﾝﾄ\n"
    "110 X=RND(1)*256:Y=INT(X) AND 255 OR 1\n"
    "120 PRINT USING \"##.#\";A:LOCATE 0,0:COLOR 7\n"
    "130 IF INKEY$=\"\" THEN 130\n"
    "140 POKE &HE000,0:A=PEEK(&HE000)\n"
    "150 DEF FNA(X)=X*X:PRINT FNA(2);SPC(3);-.25;1D+20\n"
    "1000 RETURN\n";

}  // namespace fixture
