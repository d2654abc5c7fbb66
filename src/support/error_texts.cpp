// The error texts and their table.
#include "support/error_texts.h"

namespace veldan {
namespace {

// Looks up the message for an error code by scanning a constant table from the top, with one
// catch-all text for codes that have no row. The texts are views of string literals, so a returned
// view stays valid for the whole run.
struct ErrorRow {
  int code;
  std::string_view text;
};

// Rows 200 to 213 match the constants in error_texts.h by value only, and nothing checks the
// pairing. A new code needs a row here as well, or its message becomes the catch-all.
constexpr ErrorRow kErrors[] = {
    {0, "INTERNAL ERROR! NOTIFY PROGRAMMER!"},
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files"},
    {5, "file access denied"},
    {6, "invalid file handle"},
    {12, "invalid file access code"},
    {15, "invalid drive number"},
    {16, "cannot remove current directory"},
    {17, "cannot rename across drives"},
    {100, "disk read error"},
    {101, "disk write error"},
    {102, "file not assigned"},
    {150, "disk is write protected"},
    {151, "unknown unit"},
    {152, "drive not ready"},
    {153, "unknown command"},
    {156, "disk seek error"},
    {157, "unknown media type"},
    {158, "sector not found"},
    {162, "hardware failure"},
    {200, "configuration file not specified."},
    {201, "unable to delete dir file specified"},
    {202, "FILE= line needs a listing and a dir file"},
    {203, "database full - too many description lines"},
    {204, "damaged database - wrong size of veldan.dat or veldan.msg"},
    {205, "damaged database - a record points outside veldan.msg"},
    {206, "damaged database - a record names no dir file"},
    {207, "damaged database - a record holds a line end or Ctrl-Z"},
    {208, "dir file name longer than 128 characters"},
    {209, "dir file is one of veldan's own files"},
    {210, "cd-rom configuration file is one of veldan's own files"},
    {211, "no entries found - database not replaced"},
    {212, "unknown option or argument"},
    {213, "dir file cannot be written"},
    {999, "ERROR NOT DEFINED YET... NOTIFY PROGRAMMER!"},
};

constexpr std::string_view kUnknownError = "INTERNAL WENDRIK ERROR! NOTIFY PROGRAMMER!";

}  // namespace

std::string_view ErrorText(int code) {
  for (const ErrorRow& row : kErrors) {
    // The first match wins, so a second row with the same code would never be reached. Code 214
    // matches no row and falls through to kUnknownError.
    if (row.code == code)
      return row.text;
  }
  return kUnknownError;
}

}  // namespace veldan
