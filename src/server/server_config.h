// The door server's configuration file, and what it decides about a call:
// whether the peer may call, which BBS is calling, whether the caller's
// name may be written, and the drop file a node gets from the template.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/civil_time.h"
#include "pc/rlogin_framing.h"
#include "platform/server_host.h"

namespace server {


// An address and how many of its leading bits a peer must share.
struct Network {
  bool v6 = false;
  std::array<uint8_t, 16> address{};
  int bits = 0;
};
// "127.0.0.0/8", "::1/128", "192.168.1.7": false for anything else.
bool ParseNetwork(std::string_view text, Network* out);
// `peer` in numeric form; an IPv4 address in IPv6 form (::ffff:1.2.3.4)
// counts as the IPv4 address. False for anything that is no address.
bool InNetworks(std::string_view peer, const std::vector<Network>& networks);

struct CallingBbs {
  std::string tag;         // as the caller's name starts: "[TAG]NAME"
  std::string name;        // shown as the caller leaves; the tag when not given
  std::string secretHash;  // crypt(3) of its password; empty: none is asked
  int minutes = 0;         // time allowed a call; 0: the server's
  std::vector<Network> allow;  // where its calls come from; empty: the server's networks
};

struct ServerConfig {
  int nodes = 1;
  std::vector<Network> allow;  // 127.0.0.0/8 and ::1 when the file names none
  std::string doorConfig;  // the door's configuration, whose lines each node's gets; empty: the door's own
  std::string dropTemplate = "DOOR.SYS.TPL";
  std::string nodeDirectory = "nodes";
  std::string callLog = "calls.log";
  std::string spyDirectory;           // empty: no sysop's socket
  std::string bbsName = "your BBS";   // for calls naming no BBS the file lists
  int minutes = 60;
  int loginSeconds = 5;
  // caller-charset: the callers' terminals show UTF-8; when not given, the
  // command line's --caller-charset holds.
  bool utf8Callers = false, charsetGiven = false;
  std::vector<CallingBbs> bbses;

  // The name each node's drop file gets: the template's, less ".TPL".
  std::string DropFileName() const;
  // Whether a peer may call at all: the server's networks or a BBS's own.
  bool PeerAllowed(std::string_view peer) const;
  // A hash of the kind the file's secrets are (the first of them; what it
  // answers is never used): a refusal checks the password against it, so
  // that every refusal costs what a wrong password does. Empty when no BBS
  // has a secret.
  const std::string& DummyHash() const;
};

// The text of a configuration file; false, and *why ("line 7: ..."), when
// it is not a good one.
bool ParseServerConfig(std::string_view text, ServerConfig* out, std::string* why);

// The caller's name goes into drop files and log lines: no control
// characters or line ends, at most as long as the formats hold.
constexpr size_t kCallerNameMax = 25;
bool CheckCallerName(std::string_view name, std::string* why);

// Whether a password is what a crypt(3) hash was made from; Unusable when
// the hash is none this system's crypt makes in that form (a method it
// lacks, a hash cut short).
enum class SecretMatch { Yes, No, Unusable };
// What crypt(3) made of the password with `hash` as its setting (empty when
// it made nothing), judged against `hash`: the same text is the password;
// another form or length could never match.
SecretMatch JudgeSecret(std::string_view made, std::string_view hash);
using SecretCheck = std::function<SecretMatch(const std::string& hash, const std::string& secret)>;

struct Admission {
  enum Result { Accepted, UnknownBbs, BadName, ServerTrouble } result = UnknownBbs;
  std::string tag;      // the calling BBS's, when it is known (for the log)
  std::string bbsName;  // shown as the caller leaves
  std::string caller;   // checked
  int minutes = 0;
  std::string why;  // for the log: never the password, nor a name refused
};
// A BBS is named by "[TAG]" in front of the caller's name, or, without a
// tag, by the peer's address: the one BBS whose own networks hold it, else
// the one BBS with a secret. Its password is checked once; every refusal
// checks one too (against the dummy hash), so that none answers sooner.
// A server that lists no BBS takes every call its networks allow.
Admission Admit(const ServerConfig& config, std::string_view peer, const pc::RloginLogin& login,
                const SecretCheck& check);

// A text as a log line carries it: every byte outside printable ASCII as
// \xNN, a backslash and a quote escaped, so that no field can end early or
// start a line or a terminal sequence of its own. Quoted: inside "...".
std::string LogText(std::string_view text);
std::string LogQuoted(std::string_view text);

// Equal bytes, in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

struct DropFields {
  std::string caller, bbsName, terminal;
  int node = 0, minutes = 0;
  int32_t speed = 0;  // 0: the client gave none
  pc::DateTime now;
};
// The template with its @FIELD@s filled in (@@ is one @); false, and *why,
// for a field it does not know.
bool FillTemplate(std::string_view text, const DropFields& fields, std::string* out,
                  std::string* why);

}  // namespace server
