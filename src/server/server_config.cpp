/*
 * Reads the door server's configuration, decides by it which calls to admit, and makes the text
 * for the log and the drop file. ParseServerConfig builds the ServerConfig; PeerAllowed is the
 * first gate on an address, and Admit then finds the BBS, has its password checked and judges the
 * caller's name. FillTemplate later puts the admitted caller into the template. Nothing here opens
 * a file or computes a hash: text and results are passed in, and failures come back as a value
 * with a reason.
 */
#include "server/server_config.h"

#include <cstring>
#include <map>

namespace server {

namespace {

constexpr size_t kTagMax = 16;

// Returns a view into s, so the text behind it must outlive the result. Blanks and tabs go from
// both ends.
std::string_view Trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Takes blanks alone. A tab in a caller's name is a control character and must be refused by
// CheckCallerName, not quietly removed.
std::string_view TrimBlanks(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = Upper(c);
  return u;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return UpperCase(a) == UpperCase(b);
}

bool EndsWithIgnoringCase(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && SameIgnoringCase(s.substr(s.size() - end.size()), end);
}

// An empty tag fails too, so "[]NAME" counts as a name without a tag.
bool TagCharacters(std::string_view tag) {
  if (tag.empty() || tag.size() > kTagMax) return false;
  for (char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
  return true;
}

// "[TAG]NAME": the tag and the rest, when the name starts with a tag.
bool SplitTag(std::string_view serverUser, std::string* tag, std::string_view* rest) {
  // "[ABC]SOME NAME" gives the tag ABC and the rest "SOME NAME". When this returns false neither
  // output is touched, so Admit goes on with the whole text as the name.
  if (serverUser.empty() || serverUser[0] != '[') return false;
  size_t close = serverUser.find(']');
  if (close == std::string_view::npos || !TagCharacters(serverUser.substr(1, close - 1)))
    return false;
  *tag = std::string(serverUser.substr(1, close - 1));
  *rest = serverUser.substr(close + 1);
  return true;
}

bool Number(std::string_view text, int low, int high, int* out) {
  // Six digits at most keep n below a million, so it cannot overflow. Signs and blanks are
  // refused, leading zeros are not: "007" is 7.
  if (text.empty() || text.size() > 6) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // *out is written only after this test, so a refused number leaves the old setting in place.
  if (n < low || n > high) return false;
  *out = n;
  return true;
}

// The drop files a template can be: the text formats.
bool TextDropFile(std::string_view name) {
  std::string u = UpperCase(name);
  if (u == "DOOR.SYS" || u == "DOOR32.SYS" || u == "CHAIN.TXT" || u == "CALLINFO.BBS" ||
      u == "SFDOORS.DAT")
    return true;
  // Seven letters, one character of any kind and .DEF make 12: DORINFO1.DEF fits, DORINFO10.DEF
  // does not.
  return u.size() == 12 && u.rfind("DORINFO", 0) == 0 && u.substr(8) == ".DEF";
}

std::string BaseName(std::string_view path) {
  // Both kinds of slash end a directory, so a path written the DOS way works as well.
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A crypt(3) hash: "$id$...$...", never a password written in clear.
bool LooksLikeHash(std::string_view s) {
  if (s.size() < 8 || s[0] != '$') return false;
  size_t dollars = 0;
  for (char c : s) {
    if (c == '$') ++dollars;
    if (c <= ' ' || c > '~') return false;
  }
  // "$6$salt$hash" has three dollar signs; a hash that also states its rounds has four.
  return dollars >= 3;
}

// Dotted decimal, four parts of 0 to 255 without leading zeros.
bool ParseIpv4(std::string_view s, uint8_t* out) {
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
    size_t start = i;
    // The loop below stops after three digits, so v stays under 1000; a fourth digit then stands
    // where a dot or the end is expected, and fails.
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) v = v * 10 + (s[i++] - '0');
    // Refuses an empty part, 256 and "01", but takes a single "0".
    if (i == start || v > 255 || (s[start] == '0' && i - start > 1)) return false;
    // Parts are stored as they are read, so a failed parse may leave some behind; a successful
    // ParseIpv6 afterwards overwrites all 16 bytes.
    out[part] = static_cast<uint8_t>(v);
  }
  return i == s.size();
}

// Eight groups of up to four hex digits, one "::" for a run of zero
// groups, the last two groups possibly written as an IPv4 address.
bool ParseIpv6(std::string_view s, uint8_t* out) {
  uint16_t groups[8] = {};
  // n counts the groups written out; gap is the number of groups before the "::", or -1 when there
  // is none.
  int n = 0, gap = -1;
  size_t i = 0;
  if (s.substr(0, 2) == "::") {
    gap = 0;
    // For "::" alone the loop is skipped: n is 0 and all eight groups stay zero.
    i = 2;
  } else if (s.empty() || s[0] == ':') {
    return false;
  }
  while (i < s.size()) {
    size_t next = s.find(':', i);
    std::string_view piece = s.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
    // Only the last piece may be dotted: with a colon still to come it falls through to the hex
    // digits, where the dot fails.
    if (next == std::string_view::npos && piece.find('.') != std::string_view::npos) {
      uint8_t v4[4];
      // The IPv4 form fills two groups, so at most six may come before it.
      if (n > 6 || !ParseIpv4(piece, v4)) return false;
      groups[n++] = static_cast<uint16_t>(v4[0] << 8 | v4[1]);
      groups[n++] = static_cast<uint16_t>(v4[2] << 8 | v4[3]);
      i = s.size();
      break;
    }
    // The test for eight groups comes before the store below and keeps it inside the array.
    if (piece.empty() || piece.size() > 4 || n == 8) return false;
    unsigned v = 0;
    for (char c : piece) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    groups[n++] = static_cast<uint16_t>(v);
    i += piece.size();
    if (i == s.size()) break;
    ++i;  // the colon
    // A colon straight after a separator makes "::", which may appear once, since two gaps would
    // leave their lengths open.
    if (i < s.size() && s[i] == ':') {
      if (gap >= 0) return false;
      gap = n;
      ++i;
    } else if (i == s.size()) {
      return false;  // a colon at the end that is no "::"
    }
  }
  // Without a gap all eight groups must be there. With one, seven at most, so "::" stands for at
  // least one group.
  if (gap < 0 ? n != 8 : n > 7) return false;
  uint16_t full[8] = {};
  int zeros = 8 - n;
  // For "1::2" n is 2, gap 1 and zeros 6: the 1 goes to group 0, at then jumps from 1 to 7, and
  // the 2 goes there. A gap at the very end needs no jump, as full starts out zero.
  for (int k = 0, at = 0; k < n; ++k) {
    if (k == gap) at += zeros;
    full[at++] = groups[k];
  }
  for (int k = 0; k < 8; ++k) {
    // High byte first, so that InNetworks can compare prefixes from the front.
    out[2 * k] = static_cast<uint8_t>(full[k] >> 8);
    out[2 * k + 1] = static_cast<uint8_t>(full[k] & 0xff);
  }
  return true;
}

}  // namespace

bool ParseNetwork(std::string_view text, Network* out) {
  text = Trim(text);
  // Without a slash, find gives npos and the whole text is the address.
  std::string_view address = text.substr(0, text.find('/'));
  Network n;
  if (ParseIpv4(address, n.address.data())) {
    // An address with no "/bits" is a network of that one host.
    n.bits = 32;
  } else if (ParseIpv6(address, n.address.data())) {
    n.v6 = true;
    n.bits = 128;
  } else {
    return false;
  }
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    int bits = 0;
    // The upper limit follows the kind of address: /33 fails for IPv4 but is fine for IPv6. Bits
    // of the address beyond the prefix are kept, as InNetworks ignores them.
    if (!Number(text.substr(slash + 1), 0, n.bits, &bits)) return false;
    n.bits = bits;
  }
  *out = n;
  return true;
}

bool InNetworks(std::string_view peer, const std::vector<Network>& networks) {
  Network p;
  // A peer is one address, so a slash is refused. An empty or unreadable peer is in no network.
  if (peer.find('/') != std::string_view::npos || !ParseNetwork(peer, &p)) return false;
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // An IPv4 caller on an IPv6 socket shows up as ::ffff:a.b.c.d. It is turned into plain IPv4
  // here, or the IPv4 networks would never match it.
  if (p.v6 && std::memcmp(p.address.data(), kMapped, 12) == 0) {
    std::memmove(p.address.data(), p.address.data() + 12, 4);
    std::memset(p.address.data() + 4, 0, 12);
    p.v6 = false;
  }
  for (const Network& n : networks) {
    if (n.v6 != p.v6) continue;
    // A /20 gives whole = 2 and rest = 4: two bytes must be equal, then the top four bits of the
    // third, under mask 0xf0.
    int whole = n.bits / 8, rest = n.bits % 8;
    if (std::memcmp(n.address.data(), p.address.data(), static_cast<size_t>(whole)) != 0) continue;
    // Returning here also matters for /128, where whole is 16 and the next byte would lie past the
    // array.
    if (rest == 0) return true;
    uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
    if ((n.address[whole] & mask) == (p.address[whole] & mask)) return true;
  }
  return false;
}

std::string ServerConfig::DropFileName() const {
  std::string name = BaseName(dropTemplate);
  // Cuts off the four characters of .TPL, which ParseServerConfig demands of a TEMPLATE setting:
  // DOOR.SYS.TPL gives DOOR.SYS.
  return name.substr(0, name.size() - 4);
}

bool ServerConfig::PeerAllowed(std::string_view peer) const {
  // The server's networks and those of every BBS together. Passing here is not enough for a tagged
  // BBS with networks of its own: Admit checks those again.
  if (InNetworks(peer, allow)) return true;
  for (const CallingBbs& b : bbses)
    if (InNetworks(peer, b.allow)) return true;
  return false;
}

const std::string& ServerConfig::DummyHash() const {
  // Static because a reference is returned, and it has to outlive the call when no BBS has a hash.
  static const std::string none;
  for (const CallingBbs& b : bbses)
    if (!b.secretHash.empty()) return b.secretHash;
  return none;
}

bool ParseServerConfig(std::string_view text, ServerConfig* out, std::string* why) {
  // Settings gather in a local copy that is moved out at the very end, so an error leaves *out as
  // it was.
  ServerConfig c;
  // The BBS whose section is being read, or null for the server's settings, which is also how
  // lines before any section are taken.
  CallingBbs* bbs = nullptr;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    if (why) *why = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
    // After the last line pos goes one past the size, which ends the loop. A text ending in LF
    // gives one more empty line, which is skipped.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view line = Trim(raw);
    // A comment has to start its line; a ; or # further on belongs to the value.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;

    if (line[0] == '[') {
      if (line.back() != ']') return fail("a section is written [server] or [bbs TAG]");
      std::string_view inside = Trim(line.substr(1, line.size() - 2));
      if (SameIgnoringCase(inside, "server")) {
        bbs = nullptr;
        continue;
      }
      if (inside.size() < 4 || !SameIgnoringCase(inside.substr(0, 4), "bbs ") ||
          !TagCharacters(Trim(inside.substr(4))))
        return fail("a section is written [server] or [bbs TAG], TAG being 1 to 16 letters, digits, - or _");
      std::string tag(Trim(inside.substr(4)));
      for (const CallingBbs& b : c.bbses)
        if (SameIgnoringCase(b.tag, tag)) return fail("BBS " + tag + " is listed twice");
      c.bbses.push_back(CallingBbs{tag, "", "", 0, {}});
      // Taken anew after each push_back, since a growing vector moves its elements and an older
      // pointer would dangle.
      bbs = &c.bbses.back();
      continue;
    }

    // The first = divides the line, so a value may hold more of them.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("a setting is written NAME = VALUE");
    std::string key = UpperCase(Trim(line.substr(0, eq)));
    std::string value(Trim(line.substr(eq + 1)));
    // An empty SPY is allowed and means no spy directory.
    bool optional = key == "SPY";
    if (value.empty() && !optional) return fail(key + " needs a value");

    // Adds to the list, so several ALLOW lines in a section add up. A comma at the end leaves an
    // empty item, which is refused as no network.
    auto networks = [&](std::vector<Network>* into) {
      size_t from = 0;
      for (;;) {
        size_t comma = value.find(',', from);
        std::string_view item = Trim(std::string_view(value).substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        Network n;
        if (!ParseNetwork(item, &n)) return fail("'" + std::string(item) + "' is no network (such as 127.0.0.0/8 or ::1)");
        into->push_back(n);
        if (comma == std::string::npos) return true;
        from = comma + 1;
      }
    };
    if (bbs) {
      if (key == "ALLOW") {
        if (!networks(&bbs->allow)) return false;
      } else if (key == "NAME") {
        bbs->name = value;
      } else if (key == "SECRET") {
        if (!LooksLikeHash(value))
          return fail("SECRET is the crypt(3) hash of the password (openssl passwd -6), never the password itself");
        bbs->secretHash = value;
      } else if (key == "MINUTES") {
        if (!Number(value, 1, 999, &bbs->minutes)) return fail("MINUTES is 1 to 999");
      } else {
        return fail("unknown setting " + key + " for a BBS");
      }
      continue;
    }
    if (key == "NODES") {
      if (!Number(value, 1, 999, &c.nodes)) return fail("NODES is 1 to 999");
    } else if (key == "ALLOW") {
      if (!networks(&c.allow)) return false;
    } else if (key == "DOOR-CONFIG") {
      c.doorConfig = value;
    } else if (key == "TEMPLATE") {
      std::string base = BaseName(value);
      // The .TPL test stands first: it makes sure the name has the four characters that the next
      // test cuts off.
      if (!EndsWithIgnoringCase(base, ".TPL") || !TextDropFile(base.substr(0, base.size() - 4)))
        return fail("TEMPLATE is named after the drop file it makes, with .TPL: DOOR.SYS.TPL, "
                    "DOOR32.SYS.TPL, CHAIN.TXT.TPL, CALLINFO.BBS.TPL, SFDOORS.DAT.TPL or DORINFO1.DEF.TPL");
      c.dropTemplate = value;
    } else if (key == "NODE-DIRECTORY") {
      c.nodeDirectory = value;
    } else if (key == "CALL-LOG") {
      c.callLog = value;
    } else if (key == "SPY") {
      c.spyDirectory = value;
    } else if (key == "BBS-NAME") {
      c.bbsName = value;
    } else if (key == "MINUTES") {
      if (!Number(value, 1, 999, &c.minutes)) return fail("MINUTES is 1 to 999");
    } else if (key == "CALLER-CHARSET") {
      if (UpperCase(value) != "UTF8" && UpperCase(value) != "CP437")
        return fail("CALLER-CHARSET is cp437 or utf8");
      c.utf8Callers = UpperCase(value) == "UTF8";
      // Remembers that the setting was written at all, so that an explicit cp437 also wins over
      // the command line.
      c.charsetGiven = true;
    } else if (key == "LOGIN-SECONDS") {
      if (!Number(value, 1, 60, &c.loginSeconds)) return fail("LOGIN-SECONDS is 1 to 60");
    } else {
      return fail("unknown setting " + key);
    }
  }
  // With no ALLOW for the server itself, only callers from the same machine are let in by its
  // list.
  if (c.allow.empty()) {
    Network n;
    ParseNetwork("127.0.0.0/8", &n);
    c.allow.push_back(n);
    ParseNetwork("::1", &n);
    c.allow.push_back(n);
  }
  // Done after the last line, as NAME may stand anywhere in a section or be left out.
  for (CallingBbs& b : c.bbses)
    if (b.name.empty()) b.name = b.tag;
  *out = std::move(c);
  return true;
}

bool CheckCallerName(std::string_view name, std::string* why) {
  auto fail = [&](const char* what) {
    if (why) *why = what;
    return false;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    // Made unsigned first: where char is signed, a CP437 or UTF-8 byte above 0x7F would be
    // negative and pass for a control character.
    auto c = static_cast<unsigned char>(name[i]);
    if (c == '\r' || c == '\n') return fail("the caller's name holds a line end");
    if (c < 0x20 || c == 0x7f) return fail("the caller's name holds a control character");
    // A C1 control as UTF-8 writes it (U+0080 to U+009F). Bytes 0x80 to
    // 0x9F alone are letters of CP437 (and parts of UTF-8's letters).
    if (c == 0xc2 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xe0) == 0x80)
      return fail("the caller's name holds a control character");
  }
  // Trimmed only after the scan, so blanks around a name do not count towards its length. The
  // caller of this function has to trim its own copy.
  name = TrimBlanks(name);
  if (name.empty()) return fail("no caller's name");
  if (name.size() > kCallerNameMax) return fail("the caller's name is longer than 25 characters");
  return true;
}

// The order is BBS, address, password and then the name, so what is wrong with a name is told only
// to a BBS already accepted.
Admission Admit(const ServerConfig& config, std::string_view peer, const pc::RloginLogin& login,
                const SecretCheck& check) {
  Admission a;
  std::string tag;
  std::string_view name = login.serverUser;
  bool tagged = SplitTag(login.serverUser, &tag, &name);
  const CallingBbs* bbs = nullptr;
  // Every refusal of a listed server costs one check, as a wrong password
  // does, so that the time taken tells nothing of which BBSes exist.
  auto refuse = [&](std::string why) {
    // The check's answer is dropped; it is made only for the time it takes. Without any hash in
    // the configuration there is nothing to match, and it is skipped.
    if (!config.DummyHash().empty()) (void)check(config.DummyHash(), login.clientUser);
    a.result = Admission::UnknownBbs;
    a.why = std::move(why);
    return a;
  };
  if (config.bbses.empty()) {
    // An open server: any caller its networks allow; a tag only names the BBS.
    a.tag = tagged ? tag : "";
    a.bbsName = tagged ? tag : config.bbsName;
  } else {
    if (tagged) {
      for (const CallingBbs& b : config.bbses)
        if (SameIgnoringCase(b.tag, tag)) bbs = &b;
      if (!bbs) return refuse("no BBS has the tag given");
      a.tag = bbs->tag;
      if (!bbs->allow.empty() && !InNetworks(peer, bbs->allow))
        return refuse("BBS " + bbs->tag + " does not call from this address");
    } else {
      // Known by its address: the one BBS whose own networks hold the peer,
      // else the one BBS that has a secret at all.
      const CallingBbs* byNetwork = nullptr;
      const CallingBbs* withSecret = nullptr;
      int networks = 0, secrets = 0;
      for (const CallingBbs& b : config.bbses) {
        // A BBS without a secret can only be reached by its tag, never picked by address.
        if (b.secretHash.empty()) continue;
        // InNetworks is false for an empty list, so this counts only BBSes that name the peer's
        // network themselves; the next line also counts those that name none.
        if (InNetworks(peer, b.allow)) byNetwork = &b, ++networks;
        if (b.allow.empty() || InNetworks(peer, b.allow)) withSecret = &b, ++secrets;
      }
      // One BBS naming the peer's network wins, however many others have a secret. With none
      // naming it, a sole candidate is taken. Two secrets without networks give networks 0 and
      // secrets 2, hence a refusal.
      bbs = networks == 1 ? byNetwork : networks == 0 && secrets == 1 ? withSecret : nullptr;
      if (!bbs) return refuse("no BBS tag, and no one BBS calls from this address");
    }
    if (!bbs->secretHash.empty()) {
      switch (check(bbs->secretHash, login.clientUser)) {
        case SecretMatch::Yes: break;
        case SecretMatch::No:
          a.tag = bbs->tag;
          a.why = "wrong password";
          return a;
        // Kept apart from a wrong password, so the sysop sees that the SECRET line is at fault and
        // the caller is not blamed.
        case SecretMatch::Unusable:
          a.tag = bbs->tag;
          a.result = Admission::ServerTrouble;
          a.why = "the secret of BBS " + bbs->tag + " is no crypt(3) hash this system can check";
          return a;
      }
    }
    a.tag = bbs->tag;
    a.bbsName = bbs->name;
  }
  // 0 minutes for a BBS means it set none, and the server's figure holds; an open server has no
  // BBS to ask.
  a.minutes = bbs && bbs->minutes > 0 ? bbs->minutes : config.minutes;
  std::string nameWhy;
  if (!CheckCallerName(name, &nameWhy)) {
    a.result = Admission::BadName;
    a.why = nameWhy;
    return a;
  }
  a.caller = std::string(TrimBlanks(name));
  a.result = Admission::Accepted;
  return a;
}

// The result is printable ASCII on one line: a tab becomes \x09, and each byte of a UTF-8 letter
// gets its own \x. Backslashes are escaped as well, so an escape cannot be confused with typed
// text.
std::string LogText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Quotes inside are escaped by LogText, so the first bare quote ends the field and a caller cannot
// make up further ones.
std::string LogQuoted(std::string_view text) { return '"' + LogText(text) + '"'; }

SecretMatch JudgeSecret(std::string_view made, std::string_view hash) {
  // crypt reports failure with nothing or with a text that does not start with $, and a hash made
  // from the same setting has the same length. Anything else means the stored hash cannot be used
  // here.
  if (made.empty() || made[0] != '$' || made.size() != hash.size()) return SecretMatch::Unusable;
  return SameSecret(made, hash) ? SecretMatch::Yes : SecretMatch::No;
}

bool SameSecret(std::string_view a, std::string_view b) {
  size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() == b.size() ? 0 : 1;
  // Runs to the end even after a difference, so the time taken does not show how many leading
  // characters were right.
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

bool FillTemplate(std::string_view text, const DropFields& f, std::string* out, std::string* why) {
  // "ONE TWO THREE" gives FIRST "ONE" and LAST "TWO THREE"; a single word is all FIRST, with LAST
  // empty.
  std::string first(f.caller.substr(0, f.caller.find(' ')));
  std::string last;
  if (size_t blank = f.caller.find(' '); blank != std::string::npos)
    last = std::string(Trim(std::string_view(f.caller).substr(blank)));
  std::string term = UpperCase(f.terminal);
  bool plain = term == "DUMB" || term == "TTY" || term == "ASCII";
  // std::less<> lets find take the string_view from the template without making a string of it.
  const std::map<std::string, std::string, std::less<>> fields = {
      {"CALLER", f.caller},
      {"FIRST", first},
      {"LAST", last},
      {"BBS", f.bbsName},
      {"NODE", std::to_string(f.node)},
      {"MINUTES", std::to_string(f.minutes)},
      {"SECONDS", std::to_string(f.minutes * 60)},
      {"TERMINAL", f.terminal},
      {"SPEED", std::to_string(f.speed > 0 ? f.speed : 38400)},
      {"GRAPHICS", plain ? "NG" : "GR"},
      {"DATE", f.now.MmDdYy()},
      {"TIME", f.now.Hhmm()},
  };
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t at = text.find('@', pos);
    if (at == std::string_view::npos) {
      result.append(text.substr(pos));
      break;
    }
    result.append(text.substr(pos, at - pos));
    size_t close = text.find('@', at + 1);
    // For an @ that is never closed, up to 12 characters are taken, just to show in the message
    // where it stands.
    std::string_view name =
        close == std::string_view::npos ? text.substr(at + 1, 12) : text.substr(at + 1, close - at - 1);
    if (close != std::string_view::npos && name.empty()) {
      result.push_back('@');
      pos = close + 1;
      continue;
    }
    // An unclosed @ is handled like an unknown field, so it stops the filling and is not copied as
    // it stands.
    auto it = close == std::string_view::npos ? fields.end() : fields.find(name);
    if (it == fields.end()) {
      if (why) *why = "unknown field @" + std::string(name.substr(0, name.find_first_of("\r\n"))) + "@ (a lone @ is written @@)";
      return false;
    }
    // The value goes straight to the result and is not scanned again, so an @ in a caller's name
    // cannot call up another field.
    result.append(it->second);
    pos = close + 1;
  }
  *out = std::move(result);
  return true;
}

}  // namespace server
