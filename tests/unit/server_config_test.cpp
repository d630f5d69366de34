// The door server's decisions: its configuration file, which peers may call,
// which BBS is calling and with what password, which caller names can be
// written, and the node's drop file from the template.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix/real_server_host.h"
#include "server/server_config.h"

namespace {

using namespace server;
using pc::RloginLogin;

// A file that cannot be opened gives an empty string and no error here; it shows in the checks on
// what was parsed.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// For texts that must be good. It uses EXPECT because ASSERT returns without a value and cannot
// stand in a function that returns one, so after a failure the test goes on with whatever was
// parsed.
ServerConfig Parsed(const std::string& text) {
  ServerConfig c;
  std::string why;
  EXPECT_TRUE(ParseServerConfig(text, &c, &why)) << why;
  return c;
}

TEST(DoorServerConfig, TheExampleAndEverySetting) {
  // EXAMPLES_DIR is a string literal given by the build, joined to the path by the compiler.
  ServerConfig example = Parsed(ReadFile(EXAMPLES_DIR "/bbs/SERVER.CFG"));
  EXPECT_EQ(example.nodes, 4);
  EXPECT_EQ(example.DropFileName(), "DOOR.SYS");
  EXPECT_TRUE(example.bbses.empty());
  EXPECT_TRUE(InNetworks("127.0.0.1", example.allow));
  EXPECT_FALSE(InNetworks("192.168.1.2", example.allow));

  // One text covers the forms a sysop may use: line ends with \r\n, names of settings and sections
  // in either case, an empty line, a comment line, and a # inside a value, which belongs to the
  // value.
  ServerConfig c = Parsed(
      "nodes = 16\r\n"
      "ALLOW = 192.168.1.0/24, 10.0.0.0/8\r\n"
      "allow = 2001:db8::/32\r\n"
      "template = tpl/dorinfo1.def.tpl\r\n"
      "door-config = REEL.CFG\r\n"
      "node-directory = /srv/nodes\r\n"
      "call-log = /var/log/reelvault.log\r\n"
      "spy = spy\r\n"
      "minutes = 30\r\n"
      "login-seconds = 8\r\n"
      "bbs-name = a BBS\r\n"
      "\r\n"
      "# the sysop's own board\r\n"
      "[bbs TAPE]\r\n"
      "name = Tape Archive BBS #1\r\n"
      "secret = $6$salt$abcdefghijklmnop\r\n"
      "minutes = 45\r\n"
      "[BBS open-2]\r\n"
      "[server]\r\n"
      "nodes = 17\r\n");
  EXPECT_EQ(c.nodes, 17);  // [server] again: its settings go on
  // A second allow adds to the first: two networks and one more make three. A repeated nodes
  // replaces the value instead.
  EXPECT_EQ(c.allow.size(), 3u);
  EXPECT_FALSE(InNetworks("127.0.0.1", c.allow)) << "loopback only when nothing is named";
  // The drop file is named after the template without its directory and without .tpl, in the case
  // the sysop wrote.
  EXPECT_EQ(c.DropFileName(), "dorinfo1.def");
  EXPECT_EQ(c.doorConfig, "REEL.CFG");
  EXPECT_EQ(c.nodeDirectory, "/srv/nodes");
  EXPECT_EQ(c.callLog, "/var/log/reelvault.log");
  EXPECT_EQ(c.spyDirectory, "spy");
  EXPECT_EQ(c.minutes, 30);
  EXPECT_EQ(c.loginSeconds, 8);
  EXPECT_EQ(c.bbsName, "a BBS");
  ASSERT_EQ(c.bbses.size(), 2u);
  EXPECT_EQ(c.bbses[0].tag, "TAPE");
  EXPECT_EQ(c.bbses[0].name, "Tape Archive BBS #1");
  EXPECT_EQ(c.bbses[0].secretHash, "$6$salt$abcdefghijklmnop");
  EXPECT_EQ(c.bbses[0].minutes, 45);
  EXPECT_EQ(c.bbses[1].tag, "open-2");
  // A BBS without a name setting goes by its tag, and an empty secretHash means that it calls
  // without a password.
  EXPECT_EQ(c.bbses[1].name, "open-2");
  EXPECT_EQ(c.bbses[1].secretHash, "");
}

TEST(DoorServerConfig, MistakesAreNamedWithTheirLine) {
  // The whole message is compared, so the line number (counted from 1) and the setting's name in
  // capitals are part of what is promised to the sysop. Ranges are tried just past their ends,
  // such as 0 nodes or 61 seconds, and TAPE beside tape shows that tags are the same in either
  // case.
  struct {
    std::string text, why;
  } rows[] = {
      {"nodes = 4\ncolour = blue\n", "line 2: unknown setting COLOUR"},
      {"nodes = 0\n", "line 1: NODES is 1 to 999"},
      {"nodes = four\n", "line 1: NODES is 1 to 999"},
      {"nodes\n", "line 1: a setting is written NAME = VALUE"},
      {"template =\n", "line 1: TEMPLATE needs a value"},
      {"allow = 127.0.0.1, localhost\n", "line 1: 'localhost' is no network (such as 127.0.0.0/8 or ::1)"},
      {"allow = 10.0.0.0/33\n", "line 1: '10.0.0.0/33' is no network (such as 127.0.0.0/8 or ::1)"},
      {"template = DOOR.SYS\n", "line 1: TEMPLATE is named after the drop file it makes, with .TPL: "
                                "DOOR.SYS.TPL, DOOR32.SYS.TPL, CHAIN.TXT.TPL, CALLINFO.BBS.TPL, "
                                "SFDOORS.DAT.TPL or DORINFO1.DEF.TPL"},
      {"template = PCBOARD.SYS.TPL\n", "line 1: TEMPLATE is named after the drop file it makes, with "
                                       ".TPL: DOOR.SYS.TPL, DOOR32.SYS.TPL, CHAIN.TXT.TPL, "
                                       "CALLINFO.BBS.TPL, SFDOORS.DAT.TPL or DORINFO1.DEF.TPL"},
      {"[bbs TAPE]\nsecret = letmein\n", "line 2: SECRET is the crypt(3) hash of the password "
                                         "(openssl passwd -6), never the password itself"},
      {"[bbs TAPE]\nnodes = 3\n", "line 2: unknown setting NODES for a BBS"},
      {"[bbs TAPE]\n[bbs tape]\n", "line 2: BBS tape is listed twice"},
      {"[bbs]\n", "line 1: a section is written [server] or [bbs TAG], TAG being 1 to 16 letters, "
                  "digits, - or _"},
      {"[bbs A B]\n", "line 1: a section is written [server] or [bbs TAG], TAG being 1 to 16 "
                      "letters, digits, - or _"},
      {"[doors\n", "line 1: a section is written [server] or [bbs TAG]"},
      {"login-seconds = 61\n", "line 1: LOGIN-SECONDS is 1 to 60"},
  };
  for (const auto& r : rows) {
    ServerConfig c;
    std::string why;
    EXPECT_FALSE(ParseServerConfig(r.text, &c, &why)) << r.text;
    EXPECT_EQ(why, r.why) << r.text;
  }
}

TEST(DoorServerConfig, PeersAndNetworks) {
  struct {
    std::string allow, peer;
    bool in;
  } rows[] = {
      {"127.0.0.0/8", "127.0.0.1", true},
      {"127.0.0.0/8", "127.255.1.2", true},
      {"127.0.0.0/8", "128.0.0.1", false},
      {"192.168.1.0/25", "192.168.1.127", true},
      {"192.168.1.0/25", "192.168.1.128", false},
      {"192.168.1.7", "192.168.1.7", true},
      {"192.168.1.7", "192.168.1.8", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "::1", false},  // IPv4 networks never take IPv6 peers
      {"::1", "::1", true},
      {"::1", "::2", false},
      {"2001:db8::/32", "2001:db8:1::5", true},
      {"2001:db8::/32", "2001:db9::5", false},
      {"127.0.0.0/8", "::ffff:127.0.0.1", true},  // IPv4 on an IPv6 socket
      {"127.0.0.0/8", "", false},                 // no peer: a pipe, a Unix socket
      {"127.0.0.0/8", "localhost", false},
      {"127.0.0.0/8", "127.0.0.0/8", false},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:9", false},
      {"fe80::/10", "FE80::1", true},
      {"2001:db8::", "2001:db8:0:0:0:0:0:0", true},
      {"::ffff:0:0/96", "::ffff:0.0.0.1", false},  // that is 0.0.0.1, an IPv4 peer
      {"::/0", "1::2:3", true},
      {"10.0.0.0/8", "10.0.0.256", false},
      {"10.0.0.0/8", "010.0.0.1", false},
      {"10.0.0.0/8", "10.0.0", false},
      {"::/0", "1:::2", false},
      {"::/0", "1:2:3:4:5:6:7:8:9", false},
      {"::/0", "1::2::3", false},
      {"::/0", "12345::", false},
      {"::/0", ":1::", false},
      {"::/0", "1:", false},
  };
  for (const auto& r : rows) {
    // Each network goes through the parser of the file, so a row tests the reading of the network
    // as well as the match.
    ServerConfig c = Parsed("allow = " + r.allow + "\n");
    EXPECT_EQ(InNetworks(r.peer, c.allow), r.in) << r.allow << " " << r.peer;
  }
  // The forms of an address, as the system's own parser reads them.
  struct {
    // The 16 bytes in network order. A group is two bytes, so "1::" begins 0, 1, and bytes the row
    // leaves out are zero.
    std::string text;
    std::array<uint8_t, 16> address;
  } forms[] = {
      {"::", {}},
      {"::1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"1::", {0, 1}},
      {"1:2::7:8", {0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8}},
      {"::ffff:1.2.3.4", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 1, 2, 3, 4}},
      {"abcd:ef01:2345:6789:ABCD:EF01:2345:6789",
       {0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89}},
  };
  for (const auto& f : forms) {
    Network n;
    ASSERT_TRUE(ParseNetwork(f.text, &n)) << f.text;
    EXPECT_TRUE(n.v6) << f.text;
    EXPECT_EQ(n.address, f.address) << f.text;
  }
}

TEST(DoorServerConfig, CallerNames) {
  // Names are bytes in CP437 or UTF-8. A lone \x94 is a CP437 letter and passes, but \xc2 followed
  // by \x80 to \x9f is a control character in UTF-8; \xc2\xa0 lies just past that range and
  // passes. Spaces at the ends do no harm, but a name of nothing else is no name.
  struct {
    std::string name;
    bool ok;
    std::string why;
  } rows[] = {
      {"JOHN SMITH", true, ""},
      {"Margaret Hamilton-Smithso", true, ""},  // 25
      {"Margaret Hamilton-Smithson", false, "the caller's name is longer than 25 characters"},
      {"  JOHN  ", true, ""},
      {"J\x94RG", true, ""},  // CP437 letters
      {"JOHN\r\nSMITH", false, "the caller's name holds a line end"},
      {"JOHN\n", false, "the caller's name holds a line end"},
      {"JOHN\tSMITH", false, "the caller's name holds a control character"},
      {"\x1b[2JJOHN", false, "the caller's name holds a control character"},
      {"JOHN\x7f", false, "the caller's name holds a control character"},
      {"JOHN\xc2\x9b" "2J", false, "the caller's name holds a control character"},  // C1 CSI in UTF-8
      {"JOHN\xc2\x85", false, "the caller's name holds a control character"},       // NEL
      {"J\xc3\x9cRGEN", true, ""},                                                 // UTF-8 letters
      {"\xc2\xa0JOHN", true, ""},
      {"", false, "no caller's name"},
      {"   ", false, "no caller's name"},
  };
  for (const auto& r : rows) {
    // Fresh for each row, so a good name also has to leave the reason empty.
    std::string why;
    EXPECT_EQ(CheckCallerName(r.name, &why), r.ok) << testing::PrintToString(r.name);
    EXPECT_EQ(why, r.why) << testing::PrintToString(r.name);
  }
}

TEST(DoorServerConfig, WhichBbsIsCalling) {
  // A stand-in for crypt(3): the hash of a password is "$t$x$" and the
  // password; "$t$cut$x" is a hash this system cannot check. Every check is
  // counted: a call costs one, whatever the answer.
  int checks = 0;
  // The order is hash first, then the password as sent. The count goes up before the hash is
  // judged, so a hash that cannot be checked costs the same as a wrong password.
  SecretCheck check = [&](const std::string& hash, const std::string& secret) {
    ++checks;
    if (hash == "$t$cut$x") return SecretMatch::Unusable;
    return SameSecret(hash, "$t$x$" + secret) ? SecretMatch::Yes : SecretMatch::No;
  };
  ServerConfig listed = Parsed(
      "minutes = 60\n"
      "[bbs TAPE]\nname = Tape BBS\nsecret = $t$x$tape-pw\nminutes = 45\n"
      "[bbs OPEN]\n"
      "[bbs ALT]\nsecret = $t$x$alt-pw\nallow = 10.0.0.0/8\n"
      "[bbs NEAR]\nsecret = $t$x$near-pw\nallow = 10.1.0.0/16\n"
      "[bbs BROKEN]\nsecret = $t$cut$x\n");
  // One BBS with a secret and one without: a caller with no tag is taken for ONLY, and its
  // password decides.
  ServerConfig one = Parsed("[bbs ONLY]\nsecret = $t$x$only-pw\n[bbs FREE]\n");
  // No BBS is listed at all, so whatever tag comes is taken as the BBS's name, the password is not
  // looked at, and bbs-name serves calls without a tag.
  ServerConfig open = Parsed("bbs-name = the calling board\n");
  const std::string local = "127.0.0.1";
  // The tag is filled in on a refusal too once the BBS is known, so that the log can name it;
  // after an unknown tag it stays empty. The config is a reference, and the three configurations
  // above outlive the table.
  struct {
    const char* name;
    const ServerConfig& config;
    std::string peer, client, server;
    Admission::Result result;
    std::string tag, bbsName, caller;
    int minutes;
    std::string why;
    int checks;
  } rows[] = {
      {"tag and password", listed, local, "tape-pw", "[TAPE]JOHN SMITH", Admission::Accepted,
       "TAPE", "Tape BBS", "JOHN SMITH", 45, "", 1},
      {"tag in another case", listed, local, "tape-pw", "[tape]JOHN", Admission::Accepted, "TAPE",
       "Tape BBS", "JOHN", 45, "", 1},
      {"wrong password", listed, local, "guess", "[TAPE]JOHN", Admission::UnknownBbs, "TAPE", "",
       "", 0, "wrong password", 1},
      {"another BBS's password", listed, local, "alt-pw", "[TAPE]JOHN", Admission::UnknownBbs,
       "TAPE", "", "", 0, "wrong password", 1},
      {"unknown tag", listed, local, "tape-pw", "[NOPE]JOHN", Admission::UnknownBbs, "", "", "", 0,
       "no BBS has the tag given", 1},
      {"a BBS without password", listed, local, "", "[OPEN]JOHN", Admission::Accepted, "OPEN",
       "OPEN", "JOHN", 60, "", 0},
      {"its tag from outside its networks", listed, local, "alt-pw", "[ALT]JOHN",
       Admission::UnknownBbs, "ALT", "", "", 0, "BBS ALT does not call from this address", 1},
      {"its tag from its network", listed, "10.9.9.9", "alt-pw", "[ALT]JOHN", Admission::Accepted,
       "ALT", "ALT", "JOHN", 60, "", 1},
      {"no tag: the one BBS of the peer's network", listed, "10.9.9.9", "alt-pw", "JOHN",
       Admission::Accepted, "ALT", "ALT", "JOHN", 60, "", 1},
      {"no tag: two BBSes' networks hold the peer", listed, "10.1.2.3", "alt-pw", "JOHN",
       Admission::UnknownBbs, "", "", "", 0, "no BBS tag, and no one BBS calls from this address",
       1},
      {"no tag, no BBS's network, several secrets", listed, local, "tape-pw", "JOHN",
       Admission::UnknownBbs, "", "", "", 0, "no BBS tag, and no one BBS calls from this address",
       1},
      {"no tag: the one BBS with a secret", one, local, "only-pw", "JOHN", Admission::Accepted,
       "ONLY", "ONLY", "JOHN", 60, "", 1},
      {"no tag: its password wrong", one, local, "guess", "JOHN", Admission::UnknownBbs, "ONLY",
       "", "", 0, "wrong password", 1},
      {"a bracket that is no tag", one, local, "only-pw", "[A B]JOHN", Admission::Accepted, "ONLY",
       "ONLY", "[A B]JOHN", 60, "", 1},
      {"a secret this system cannot check", listed, local, "x", "[BROKEN]JOHN",
       Admission::ServerTrouble, "BROKEN", "", "", 0,
       "the secret of BBS BROKEN is no crypt(3) hash this system can check", 1},
      {"a name with a line end", listed, local, "tape-pw", "[TAPE]JOHN\r\nSMITH",
       Admission::BadName, "TAPE", "Tape BBS", "", 45, "the caller's name holds a line end", 1},
      {"only a tag", listed, local, "tape-pw", "[TAPE]", Admission::BadName, "TAPE", "Tape BBS",
       "", 45, "no caller's name", 1},
      {"open: a tag names the BBS", open, local, "anything", "[XYZ]JOHN", Admission::Accepted,
       "XYZ", "XYZ", "JOHN", 60, "", 0},
      {"open: no tag", open, local, "", "JOHN", Admission::Accepted, "", "the calling board",
       "JOHN", 60, "", 0},
      {"open: a long name", open, local, "", "[XYZ]" + std::string(26, 'N'), Admission::BadName,
       "XYZ", "XYZ", "", 60, "the caller's name is longer than 25 characters", 0},
  };
  for (const auto& r : rows) {
    RloginLogin login;
    login.clientUser = r.client;
    login.serverUser = r.server;
    // The check counts into this one variable through its reference, so it starts from zero for
    // each row.
    checks = 0;
    Admission a = Admit(r.config, r.peer, login, check);
    EXPECT_EQ(a.result, r.result) << r.name;
    EXPECT_EQ(a.tag, r.tag) << r.name;
    EXPECT_EQ(a.caller, r.caller) << r.name;
    EXPECT_EQ(a.why, r.why) << r.name;
    // Where BBSes are listed, each refused row costs one check, even when no BBS was found to
    // check against; otherwise a quick answer would tell which tags exist. The open configuration
    // has no secrets to hide and costs none.
    EXPECT_EQ(checks, r.checks) << r.name << ": every refusal costs what a wrong password does";
    // Only in these two results has the BBS been admitted, so only then do its name and minutes
    // mean something; the other rows leave them blank.
    if (r.result == Admission::Accepted || r.result == Admission::BadName) {
      EXPECT_EQ(a.bbsName, r.bbsName) << r.name;
      EXPECT_EQ(a.minutes, r.minutes) << r.name;
    }
  }
}

// What crypt(3) made, judged: only the same text is the password, and a
// hash it makes in another length (one cut short) is none it can check.
TEST(DoorServerConfig, SecretsJudgedByWhatCryptMade) {
  const std::string hash = "$6$salt$abcdefgh";
  // Length is judged before content: a result as long as the stored hash but different is a wrong
  // password, while a longer or shorter one says that the stored hash itself is bad, which is the
  // sysop's trouble and not the caller's.
  struct {
    std::string made;
    SecretMatch match;
  } rows[] = {
      {"$6$salt$abcdefgh", SecretMatch::Yes},
      {"$6$salt$abcdefgx", SecretMatch::No},
      {"$6$salt$xbcdefgh", SecretMatch::No},
      {"$6$salt$abcdefghi", SecretMatch::Unusable},  // the hash was cut short
      {"$6$salt$abcdefg", SecretMatch::Unusable},
      {"*0", SecretMatch::Unusable},  // crypt's failure token
      {"", SecretMatch::Unusable},
  };
  for (const auto& r : rows) EXPECT_EQ(JudgeSecret(r.made, hash), r.match) << r.made;
}

// Through the system's own crypt(3): the hashes a sysop makes with openssl
// passwd -6, and what a mangled one gives.
TEST(DoorServerConfig, SecretsCheckedByTheSystemsCrypt) {
  const std::string sha512 =  // openssl passwd -6 -salt unit.salt s3cret
      "$6$unit.salt$bspnCGjcNP3G8PVwyQNTc9KZsG8wGak.O4wQwWOt771ssR2jdIR775KYN3OAZgp5/oqvFnMe661snhcQIaK.b1";
  // The real host, used here for its Crypt alone.
  auto host = platform::MakeRealServerHost(platform::Options{});
  // A failed Crypt is turned into an empty result, whose length fits no stored hash, so it is
  // judged Unusable and not a wrong password.
  auto check = [&](const std::string& hash, const std::string& secret) {
    std::string made;
    if (!host->Crypt(secret, hash, &made)) made.clear();
    return JudgeSecret(made, hash);
  };
  EXPECT_EQ(check(sha512, "s3cret"), SecretMatch::Yes);
  EXPECT_EQ(check(sha512, "s3creT"), SecretMatch::No);
  EXPECT_EQ(check(sha512, ""), SecretMatch::No);
  // Cut short, it still gives a whole hash of that salt: no password matches.
  EXPECT_EQ(check(sha512.substr(0, sha512.size() - 1), "s3cret"), SecretMatch::Unusable);
  // The first 20 characters hold the method and the whole salt (13 characters) and 7 of the
  // checksum, so crypt can still make a full hash, which is longer than what is stored.
  EXPECT_EQ(check(sha512.substr(0, 20), "s3cret"), SecretMatch::Unusable);
  // No such method exists, so crypt gives either an error or its short failure token; both end as
  // Unusable.
  EXPECT_EQ(check("$9$nosuch$method", "s3cret"), SecretMatch::Unusable);
}

TEST(DoorServerConfig, PeersOfTheServerAndOfEachBbs) {
  ServerConfig c = Parsed("allow = 127.0.0.1\n[bbs FAR]\nallow = 203.0.113.0/24, 2001:db8::/32\n");
  EXPECT_TRUE(c.PeerAllowed("127.0.0.1"));
  EXPECT_TRUE(c.PeerAllowed("203.0.113.9"));
  EXPECT_TRUE(c.PeerAllowed("2001:db8::5"));
  EXPECT_FALSE(c.PeerAllowed("198.51.100.1"));
  EXPECT_FALSE(c.PeerAllowed(""));
}

TEST(DoorServerConfig, SameSecretComparesWholeStrings) {
  // Each pair differs in one place only: first, middle, last, length.
  EXPECT_TRUE(SameSecret("$6$abc", "$6$abc"));
  // Two empty strings are the same, so a caller of this function has to deal with a missing secret
  // itself.
  EXPECT_TRUE(SameSecret("", ""));
  EXPECT_FALSE(SameSecret("$6$abc", "$5$abc"));
  EXPECT_FALSE(SameSecret("$6$abc", "%6$abc"));
  EXPECT_FALSE(SameSecret("$6$abc", "$6$xbc"));
  EXPECT_FALSE(SameSecret("$6$abc", "$6$abd"));
  EXPECT_FALSE(SameSecret("$6$abc", "$6$ab"));
  // The shorter string comes first here and second above, so a comparison that runs over the
  // length of one side only would be caught.
  EXPECT_FALSE(SameSecret("$6$ab", "$6$abc"));
  // The length is given because the text holds a zero byte; a comparison in the manner of strcmp
  // would stop there and find the two equal.
  EXPECT_FALSE(SameSecret(std::string("a\0b", 3), "a"));
}

TEST(DoorServerConfig, LogFieldsAreQuotedAndEscaped) {
  // A caller's name goes into the log, so it must not be able to end its field: in the second row
  // the quotes are escaped and node=99 stays part of the name. Backslashes are doubled so that an
  // escape can be told from text, and bytes outside printable ASCII become \x and two hex digits,
  // which also keeps line ends from starting a new entry.
  struct {
    std::string text, quoted;
  } rows[] = {
      {"JOHN SMITH", "\"JOHN SMITH\""},
      {"A\" node=99 caller=\"ROOT", "\"A\\\" node=99 caller=\\\"ROOT\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\x9b" "31mRED", "\"\\x9b31mRED\""},
      {"\x1b[2J\r\n", "\"\\x1b[2J\\x0d\\x0a\""},
      {"J\x94RG \x7f", "\"J\\x94RG \\x7f\""},
      {"", "\"\""},
  };
  for (const auto& r : rows) EXPECT_EQ(LogQuoted(r.text), r.quoted) << testing::PrintToString(r.text);
}

TEST(DoorServerConfig, TheDropFileFromTheTemplate) {
  DropFields f;
  f.caller = "JOHN Q SMITH";
  f.bbsName = "Tape BBS";
  f.terminal = "ansi";
  f.node = 3;
  f.minutes = 45;
  // A speed of 0 means that the terminal named none; the template then gets 38400.
  f.speed = 0;
  f.now.year = 2026;
  f.now.month = 12;
  f.now.day = 23;
  f.now.hour = 9;
  f.now.minute = 5;
  std::string out, why;
  ASSERT_TRUE(FillTemplate("COM1:\r\n@SPEED@\r\n@NODE@\r\n@CALLER@\r\n@FIRST@|@LAST@\r\n@BBS@\r\n"
                           "@SECONDS@ @MINUTES@\r\n@GRAPHICS@ @TERMINAL@\r\n@DATE@ @TIME@\r\n"
                           "sysop@@example.org\r\n",
                           f, &out, &why))
      << why;
  // @SECONDS@ is the minutes times 60 (45 gives 2700). The caller's name is split at its first
  // space, so the last name is "Q SMITH". The date is month-day-year with two digits each, and @@
  // gives a single @.
  EXPECT_EQ(out, "COM1:\r\n38400\r\n3\r\nJOHN Q SMITH\r\nJOHN|Q SMITH\r\nTape BBS\r\n2700 45\r\n"
                 "GR ansi\r\n12-23-26 09:05\r\nsysop@example.org\r\n");

  // A name of one word leaves @LAST@ empty, and a terminal that is not ansi gives NG where ansi
  // gave GR.
  f.caller = "JOHN";
  f.terminal = "dumb";
  f.speed = 9600;
  ASSERT_TRUE(FillTemplate("@FIRST@|@LAST@ @GRAPHICS@ @SPEED@", f, &out, &why));
  EXPECT_EQ(out, "JOHN| NG 9600");

  // A name is put in as it is: an @ in it is no field.
  f.caller = "@NODE@";
  // Filling goes over the template once and does not look at what it has put in; otherwise the
  // caller could have fields of his own choosing filled.
  ASSERT_TRUE(FillTemplate("@CALLER@", f, &out, &why));
  EXPECT_EQ(out, "@NODE@");

  // An unknown field, an address with a bare @ and a field that is not closed: each is refused
  // with the hint on how to write an @, so the mistake does not end up in the drop file.
  for (const char* bad : {"@USER@\r\n", "mail sysop@example.org\r\n", "@CALLER\r\n"}) {
    EXPECT_FALSE(FillTemplate(bad, f, &out, &why)) << bad;
    EXPECT_NE(why.find("(a lone @ is written @@)"), std::string::npos) << why;
  }
}

}  // namespace
