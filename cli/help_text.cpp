// SPDX-License-Identifier: GPL-3.0-or-later
// The usage text of kavrel-cli as one table: a row holds the text that both systems print, or the
// text of Linux and the one of Windows where the two behave otherwise (the drives, the paths, the
// recorder, undo), so that what both share is written once.
#include "cli/help_text.h"

namespace kavrel::cli {
namespace {

// A row of the text: its lines, and those that Windows prints instead (kSame: the same lines).
struct HelpRow {
    // Doubles as the fallback: it is printed on Linux, and on Windows too when the other field is
    // kSame. It must therefore never be null, since append hands it to std::string as a C string.
    // The lines carry their own "\n" and their own indentation, because nothing is put between two
    // rows. A row may also stop in the middle of a line, as the last one of kHead does at "An
    // interrupt (".
    const char* text;
    // Replaces the whole of text, not some lines of it, so a row is cut where the two systems
    // part. The "reset" row is one: Linux prints two lines, with the exception for the drive
    // bindings, and Windows a single line without it. Lines meant for Linux alone share a row with
    // a neighbour that Windows does print: "--apply" stands in the row of "--json", whose Windows
    // words leave it out.
    const char* windows;
};

// Null means "the same as text", not "nothing on Windows". A row that Windows should leave out
// altogether would need an empty string here, as kSame would print the Linux words there. A row
// written with its text alone would also get null, because an aggregate's missing pointer is
// initialised to null.
constexpr const char* kSame = nullptr;

// The rows up to the stop requests, which the system names.
constexpr HelpRow kHead[] = {
    {"Usage: kavrel-cli [--yes] [--threads N] COMMAND [ARGUMENTS]\n"
     "\n",
     kSame},
    {"Records what an installation program does to the watched drives. The working\n"
     "folder, which holds the disk images, the copies and the logs, is the current\n"
     "folder; the configuration is the one that Kavrel stores.\n",
     "Records what an installation program does to the watched drives, which are\n"
     "the system's own drive letters. The working folder, which holds the disk\n"
     "images, the copies and the logs, is the current folder: run it in\n"
     "%USERPROFILE%\\Documents\\Kavrel (cd /d %USERPROFILE%\\Documents\\Kavrel), the\n"
     "folder that kavrel.exe works in. The configuration is the one that Kavrel\n"
     "stores (in the registry, HKEY_CURRENT_USER\\Software\\Kavrel).\n"},
    {"\n"
     "Commands:\n"
     "  before                 Before Setup: write the disk image of every watched\n"
     "                         drive and copy every watched file\n"
     "  after NAME             After Setup: list the drives again, compare them with\n"
     "                         their images and write the log NAME.log; prints when\n"
     "                         the snapshot set was taken (and which logs used it\n"
     "                         before) and a summary line (counts per kind of change)\n"
     "  settings               print every stored setting, one per line, as\n"
     "                         Section/Key=Value\n"
     "  set SECTION KEY VALUE  store one setting; a value that Kavrel cannot use is\n"
     "                         refused, saying what the setting may hold\n"
     "  unset SECTION [KEY]    delete one setting, or a whole section\n",
     kSame},
    {"  reset                  delete every stored setting but the drive bindings\n"
     "                         (section Drives)\n",
     "  reset                  delete every stored setting\n"},
    {"  undo NAME              print the plan of taking back the setup that NAME.log\n"
     "                         names (what is removed, restored, cannot be undone,\n"
     "                         left alone), changing nothing; with --apply carry it\n"
     "                         out, moving what is removed into NAME.undo/\n"
     "  redo NAME              move everything of NAME.undo/ back\n",
     "  undo NAME, redo NAME   taking a setup back: not available on Windows (the\n"
     "                         command says so and changes nothing)\n"},
    {"  run NAME -- PROGRAM [ARGUMENTS...]\n"
     "                         before, then PROGRAM in the foreground, then after\n"
     "                         NAME; with Options/Record 1 the log tells PROGRAM's\n"
     "                         own changes from those of other programs; exits with\n"
     "                         PROGRAM's status when after succeeded\n",
     "  run NAME -- PROGRAM [ARGUMENTS...]\n"
     "                         before, then PROGRAM (waited for), then after NAME;\n"
     "                         exits with PROGRAM's status when after succeeded.\n"
     "                         Recording PROGRAM's own changes (Options/Record) is\n"
     "                         not available on Windows: the log compares listings\n"},
    {"\n", kSame},
    {"Lists (a PATH is a host path, \"/etc/nginx/\", or a Windows-form one,\n"
     "\"C:\\etc\\nginx\\\"; it is stored in Windows form, in the order and with the counts\n"
     "that the configuration dialog keeps):\n",
     "Lists (a PATH is a full one, \"C:\\Program Files\\App\\\", or one relative to the\n"
     "current folder; it is stored in full, in the order and with the counts that the\n"
     "configuration dialog keeps):\n"},
    {"  watch add|remove PATH...   the watched text files\n"
     "  watch add --new PATH...    also files that do not exist yet: Before Setup\n"
     "                             records one that is missing as absent, After Setup\n"
     "                             logs every line it then holds as added\n",
     kSame},
    {"  watch list                 the watched files: number, Windows form, host path\n"
     "  ignore add|remove PATH...  the ignore list: a folder when PATH ends in \"/\" or\n"
     "                             \"\\\" or names a folder, else a file (whose\n"
     "                             modifications are not logged)\n"
     "  ignore add --noise [PATH...]\n"
     "                             also the usual noise of a Debian system (see the\n"
     "                             README), on the watched drives that hold it\n"
     "  ignore list                the ignore list: Windows form, host path\n"
     "  drive set LETTER FOLDER    bind a drive letter to a host folder\n"
     "  drive remove LETTER        remove a binding\n"
     "  drive list                 every drive, its folder, ready or not ready\n",
     "  watch list                 the watched files: number, path as stored, path\n"
     "                             on the disk\n"
     "  ignore add|remove PATH...  the ignore list: a folder when PATH ends in \"\\\"\n"
     "                             or names a folder, else a file (whose\n"
     "                             modifications are not logged)\n"
     "  ignore add --noise [PATH...]\n"
     "                             also the usual noise list (see the README), on the\n"
     "                             watched drives that hold it\n"
     "  ignore list                the ignore list: path as stored, path on the disk\n"
     "  drive list                 every drive letter of the system, ready or not\n"
     "                             ready, and whether it is watched (Options/Disks)\n"
     "  drive set, drive remove    refused: the drive letters are the system's own\n"},
    {"\n"
     "Options:\n"
     "  -y, --yes   answer Yes (or OK) to every question\n"
     "  --threads N list folders on N threads (1 to 64; 1 lists on one thread)\n"
     "              instead of the setting Options/Threads\n"
     "  -h, --help  print this text\n"
     "  --version   print the version (and the commit it was built from)\n",
     kSame},
    {"  --json      after, run: also write the report NAME.json beside the log; undo:\n"
     "              also write NAME.undo.json (the plan and what was done)\n"
     "  --apply     undo: carry the plan out\n",
     "  --json      after, run: also write the report NAME.json beside the log\n"},
    {"  --exit-code after: exit 3 when the log names a change, 0 when it names none\n"
     "  --noise     ignore add, ignore remove: the noise list besides the PATHs\n"
     "  --new       watch add: the PATHs need not exist yet\n"
     "  --          end of the options (for a NAME or VALUE that begins with '-')\n"
     "\n",
     kSame},
    {"Messages are printed on standard error with their titles. A question is answered\n"
     "from the terminal (y or n; Enter takes the default answer); without a terminal\n"
     "every question takes its default answer. An interrupt (",
     "Messages are printed on standard error with their titles. A question is answered\n"
     "at the console (y or n; Enter takes the default answer); without a console\n"
     "every question takes its default answer. An interrupt ("},
};

// The rows after the stop requests.
constexpr HelpRow kTail[] = {
    {")\n"
     "ends the program within a second, wherever it is, by that signal: what was being\n"
     "written is removed, and nothing stored before is lost.\n",
     ")\n"
     "ends the program within a second, wherever it is, as Ctrl-C ends a console\n"
     "program: what was being written is removed, and nothing stored before is lost.\n"},
    {"\n"
     "Exit status: 0 done; 1 declined, cancelled or failed (undo --apply and redo:\n"
     "some of the plan could not be carried out, each named with why); 2 wrong usage;\n"
     "with --exit-code, 3 when after found changes.\n",
     "\n"
     "Exit status: 0 done; 1 declined, cancelled or failed; 2 wrong usage; with\n"
     "--exit-code, 3 when after found changes.\n"},
};

// Adds the rows to out in table order, behind what out already holds. The table is taken by
// reference to an array so that its length N is deduced: kHead with 14 rows and kTail with 2 go
// through the same code, and a row added to either needs no count changed. A plain pointer to rows
// would not compile here, as it has lost the length.
template <std::size_t N>
void append(std::string& out, const HelpRow (&rows)[N], HelpSystem system) {
    // The conditional is worked out first and its result appended, since += takes all that stands
    // to its right. The Windows words need both the Windows system and a pointer that is not null;
    // otherwise text is taken. With {"\n", kSame} both systems get the empty line. The null test
    // has to come before the use, because appending a null C string is undefined.
    for (const HelpRow& row : rows) out += system == HelpSystem::Windows && row.windows ? row.windows : row.text;
}

}  // namespace

// The system is an argument and not a compile-time choice, so one build can make either text,
// whatever it runs on. Both calls of append must get the same system, or the halves would describe
// different ones.
std::string HelpText(HelpSystem system, const std::string& stopRequests) {
    // Starts empty, and the three steps below only add at its end, so their order is the order of
    // the printed text.
    std::string text;
    append(text, kHead, system);
    // Goes in as it is, between the "(" that ends kHead and the ")" that begins kTail: "Ctrl-C"
    // gives "An interrupt (Ctrl-C)". It should hold no brackets around the whole and no line break
    // at its end. The line it lands on already has 55 characters and nothing here wraps, so a long
    // list makes that line longer; an empty one leaves "()".
    text += stopRequests;
    // Closes the bracket and finishes the sentence, so it has to follow the stop requests
    // directly. Its last row ends in "\n" for both systems, which leaves the whole text ending in
    // a line break.
    append(text, kTail, system);
    return text;
}

}  // namespace kavrel::cli
