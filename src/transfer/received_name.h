#pragma once
// The names received files are stored under, one piece for every protocol: the
// plain name of what the peer (or the user) gave, a generated one when nothing
// usable remains of it, and a free name beside one that is taken.

#include <string>
#include <string_view>

#include "transfer/transfer_files.h"

namespace ov::transfer {

// The name a file is stored under: the store's plain name of received or, when that
// is empty (".", "..", blanks, "a/", nothing but control characters), a generated
// name not yet taken. "" only when every generated name is taken.
std::string ReceivedName(ReceiveStore& store, std::string_view received);

// A name not yet taken in the store: the name itself, else the name with its last
// character made 0, 1, ... 9, A ... Z. "" when every one is taken (or name is "").
std::string FreeName(ReceiveStore& store, std::string name);

}  // namespace ov::transfer
