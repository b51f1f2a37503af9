// The program's own texts, held with the shell's content: the help pop-ups, the page prompt and
// the texts of the save dialog and its notices. Code page 437.
#pragma once

#include <string_view>

namespace content {

// Page One's help: 17 rows of 49 characters, no line breaks: the window wraps them.
inline constexpr char kMenuHelpText[] =
    "                                                 "
    " \xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd Welcome To Quillwire Magazine "
    "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb "
    " \xba                                             \xba "
    " \xba   From Page One just hit any key that is    \xba "
    " \xba    highlighted and you will be taken to     \xba "
    " \xba    that area of our magazine.  Simple !     \xba "
    " \xba   You will then be presented with another   \xba "
    " \xba    menu and several more choices.  F1 will  \xba "
    " \xba    bring you a help screen from there and   \xba "
    " \xba              from any article.              \xba "
    " \xba                                             \xba "
    " \xba     While on this page you may press        \xba "
    " \xba               [Q] to QUIT                   \xba "
    " \xba           [I] for INSTANT QUIT              \xba "
    " \xba                                             \xba "
    " \xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
    "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
    "\xbc "
    "                                                 ";

// The help of the section menus and the article viewer: 17 rows of 49 characters, no line breaks:
// the window wraps them.
inline constexpr char kReaderHelpText[] =
    "                                                 "
    " \xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd Quillwire Help! "
    "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb "
    " \xba                                             \xba "
    " \xba While reading an article;                   \xba "
    " \xba          PgUp, [U] = Page Up                \xba "
    " \xba          PgDn, [D] = Page Down              \xba "
    " \xba          HOME, [B] = First Page             \xba "
    " \xba           END, [L] = Last Page              \xba "
    " \xba               [ESC]= Quit Article           \xba "
    " \xba               [F2] = Save the present       \xba "
    " \xba                      article being viewed:  \xba "
    " \xba                      Press F2 from any page \xba "
    " \xba From Any Menu; [R] = Go to PageOne          \xba "
    " \xba           ESC, [Q] = Quit                   \xba "
    " \xba                [I] = Instant Quit           \xba "
    " \xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
    "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
    "\xbc "
    "                                                 ";

static_assert(sizeof kMenuHelpText - 1 == 833);
static_assert(sizeof kReaderHelpText - 1 == 833);

// Written under every article page; the line feed puts it two lines below the page's end.
inline constexpr std::string_view kPagePrompt =
    "\n   <D>Pgdown  <U>PgUp  <B>Begin  <L>Last Page   <ESC>Quit this article";
static_assert(kPagePrompt.size() == 71);

// The save dialog.
inline constexpr std::string_view kSavePromptText =
    "\n\r\n\r       Save this article as :"
    "\n\r       ( ESC to abort )"
    "\n\r\n\r       ";
inline constexpr std::string_view kCannotOpenFormat =
    "\n\r  Sorry, Quillwire Magazine\n\r  cannot open %s";
inline constexpr std::string_view kCannotWriteFormat =
    "\n\r\n\r  Sorry, Quillwire Magazine\n\r  cannot write %s";
inline constexpr std::string_view kSavingText = "\n\r\n\r    >>>>>Saving this article<<<<<";
// The first line of every saved article, then an empty line.
inline constexpr std::string_view kSaveHeader =
    "Saved from Quillwire Magazine, Vol.V No. 2 -- the electronic magazine\n\n";

// Shown instead of the save dialog where an article may not be saved.
inline constexpr std::string_view kNoSaveText =
    "\n\r\n\r   Sorry.\n\r   Announcement and\n\r   Sablecove Information cannot\n\r   be saved to "
    "a "
    "file.\n\r\n\r   Hit any key to continue. . .";

}  // namespace content
