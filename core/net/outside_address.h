// Which addresses outside the app may be handed to the desktop's opener, and
// which may stand as the update link. The opener passes an address to whatever
// program the desktop keeps for its scheme, so only the two kinds the app makes
// itself get through: secure web pages, and new e-mails whose only fields are a
// subject and a body (a mail program attaches the local file an "attach=" field
// names, and other fields are as unsafe). Plain http is left to a development
// build, whose stand-in server runs on this machine, and only for loopback hosts.
#pragma once

#include <string_view>

namespace kestrel::net {

// What a refused address fails with.
inline constexpr const char* kRefusedAddressMessage =
    "this address cannot be opened: only secure web addresses and e-mail addresses are allowed";

// Whether this build talks to its API over plain http (a development build).
bool plainHttpBuild();

// An https address; a mailto whose query holds only "subject" and "body"; or,
// with `loopbackHttp`, an http address of a loopback host. No control characters.
bool isOpenableOutside(std::string_view address, bool loopbackHttp = plainHttpBuild());

// The update link the server names: a web address as above, never a mail.
bool isUpdateLink(std::string_view address, bool loopbackHttp = plainHttpBuild());

}  // namespace kestrel::net
