// The string ids of the vale's readable book: the titles and bodies of its pages, which the realm
// sends as coded texts and the content tool writes into the string files (ContentBookText.cpp).
// Header-only constants.
#pragma once

#include <cstdint>

inline constexpr uint32_t kRealmBookPages = 12;             // book 7 of the book table
inline constexpr uint32_t kRealmTextBookTitleFirst = 87240; // + page number
inline constexpr uint32_t kRealmTextBookBodyFirst = 87252;  // + page number
inline constexpr uint32_t kRealmTextBookMissing = 87264;    // the title of a page not in the book
