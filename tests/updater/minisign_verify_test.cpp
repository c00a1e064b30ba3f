// Signatures made by minisign itself, then changed one way at a time: each
// change is refused with its own error and leaves no file behind.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "updater/minisign_key.hpp"
#include "updater/update_fetch.hpp"
#include "updater/update_world.hpp"
#include "updater/updater_settings.hpp"

namespace vx::updater_test {
namespace {

using updater::UpdateErrorKind;

// The version each manifest offers. The table's trusted comments and expected messages spell it
// out as 2.1.0, so they have to change together with it.
constexpr const char* kOffered = "2.1.0";

// The four lines of a signature file.
struct SigLines {
  std::string untrusted, signature, trusted, global;
  // Text with fewer than four lines leaves all fields empty, and lines after the fourth are
  // dropped.
  static SigLines of(const std::string& text) {
    SigLines l;
    auto lines = updater::split_lines(text);
    if (lines.size() >= 4) {
      l.untrusted = std::string(lines[0]);
      l.signature = std::string(lines[1]);
      l.trusted = std::string(lines[2]);
      l.global = std::string(lines[3]);
    }
    return l;
  }
  std::string text() const {
    // An emptied field still yields its own line break, so clearing the untrusted comment leaves a
    // blank first line and the other three keep their places.
    return untrusted + "\n" + signature + "\n" + trusted + "\n" + global + "\n";
  }
};

// Flips one bit of a decoded Base64 line at `index` and encodes it again.
std::string flip_decoded_byte(const std::string& line, size_t index) {
  // Changing the decoded byte keeps the line valid Base64 of the same length, so the damage passes
  // the format checks and is found by the signature check. The index must lie inside the decoded
  // bytes.
  std::string bytes = base64_decode(line);
  bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
  return base64_encode(bytes);
}

// Signing and serving are separate steps here: make_signed signs a local file, and download
// publishes whatever bytes and signature it is given. A test can change either one in between.
class MinisignVerifyTest : public UpdateWorld {
 protected:
  // A file of the given bytes, signed by `signer` with the trusted comment.
  struct Signed {
    std::string bytes;
    std::string signature;
  };
  Signed make_signed(const std::string& name, const MinisignKeyPair& signer,
                     const std::string& comment, bool legacy) {
    Signed s;
    // The name makes each file's content different. The text before the padding is 25 characters
    // plus the name, so byte 100, which a case below changes, falls within the run of v's.
    s.bytes = "#!/bin/sh\necho vormilex " + name + "\n" + std::string(3000, 'v');
    write_text(root() / name, s.bytes);
    // This is empty when minisign fails, so tests check it before they use it.
    s.signature = signer.sign(root() / name, comment, legacy);
    return s;
  }

  updater::UpdateResult<updater::VerifiedUpdate> download(const std::string& name,
                                                          const std::string& bytes,
                                                          const std::string& signature) {
    updater::UpdateManifest m;
    m.version = kOffered;
    m.url = publish("files/" + name, bytes);
    m.signature = signature;
    auto configured = updater::parse_update_key_setting(key().key_setting());
    // An EXPECT, because a failing ASSERT returns nothing and so does not compile in a function
    // that returns a value.
    EXPECT_TRUE(configured);
    std::filesystem::create_directories(data_folder());
    return updater::download_verified_update(m, *configured, data_folder(), 1 << 20);
  }
};

TEST_F(MinisignVerifyTest, BothSignatureFormsVerify) {
  for (bool legacy : {false, true}) {
    const std::string name = legacy ? "legacy.bin" : "prehashed.bin";
    auto s = make_signed(name, key(), "timestamp:1775000000\tversion:2.1.0", legacy);
    ASSERT_FALSE(s.signature.empty());
    // The decoded line starts with two algorithm letters. "Ed" (45 64 in hex) encodes to
    // characters beginning RW, and "ED" (45 44) to RU, so the prefix proves which form the tool
    // really made.
    EXPECT_EQ(SigLines::of(s.signature).signature.substr(0, 2), legacy ? "RW" : "RU");
    {
      // The result lives in this inner block, so its end releases the downloaded file before the
      // folder is checked.
      auto verified = download(name, s.bytes, s.signature);
      ASSERT_TRUE(verified) << name << ": " << verified.error().text;
      EXPECT_EQ(verified->version, kOffered);
      // Kept, private, and holding exactly the served bytes.
      ASSERT_TRUE(std::filesystem::exists(verified->file.path()));
      // Compared for equality, so any group, other or execute bit fails the test too.
      EXPECT_EQ(std::filesystem::status(verified->file.path()).permissions(),
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      EXPECT_EQ(read_text(verified->file.path()), s.bytes);
    }
    EXPECT_TRUE(update_files_in(data_folder()).empty()) << "the file goes with its holder";
  }
}

// One way to spoil a good signature. The file is signed first with the comment given here, then
// `change` edits the bytes or the lines, and the outcome must match both the kind and the text.
struct Refusal {
  const char* name;
  bool legacy;
  // Changes the served bytes and the signature text; signs with the other
  // key when `other_signer` is set.
  bool other_signer;
  const char* trusted_comment;
  // `ours` is a signature by the configured key over another file, there for the case that needs
  // that key's id.
  std::function<void(std::string& bytes, SigLines& sig, const SigLines& ours)> change;
  UpdateErrorKind kind;
  // Looked for inside the error message, which may say more around it.
  const char* text;
};

TEST_F(MinisignVerifyTest, EachChangeIsRefusedWithItsOwnErrorAndNoFileKept) {
  // For cases where the signing itself, by key or by comment, is already what must be refused.
  auto none = [](std::string&, SigLines&, const SigLines&) {};
  const Refusal cases[] = {
      {"a changed byte of the file", false, false, "version:2.1.0",
       [](std::string& b, SigLines&, const SigLines&) { b[100] ^= 0x20; },
       UpdateErrorKind::FileSignatureInvalid, "update file signature is not valid"},
      {"a changed byte of the file, legacy form", true, false, "version:2.1.0",
       [](std::string& b, SigLines&, const SigLines&) { b[b.size() - 1] ^= 0x01; },
       UpdateErrorKind::FileSignatureInvalid, "update file signature is not valid"},
      {"a byte appended to the file", false, false, "version:2.1.0",
       [](std::string& b, SigLines&, const SigLines&) { b += "x"; },
       UpdateErrorKind::FileSignatureInvalid, "update file signature is not valid"},
      {"a changed byte of the trusted comment", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) { s.trusted.back() ^= 0x01; },
       UpdateErrorKind::CommentSignatureInvalid, "update trusted comment signature is not valid"},
      {"a trusted comment rewritten to name the offered version", false, false, "version:2.0.0",
       [](std::string&, SigLines& s, const SigLines&) {
         // The signed comment said 2.0.0, and the global signature still covers that. The expected
         // kind is the comment signature's rather than VersionNotSigned, although the line now
         // names the offered version.
         s.trusted = "trusted comment: version:2.1.0";
       },
       UpdateErrorKind::CommentSignatureInvalid, "update trusted comment signature is not valid"},
      {"a changed byte of the file signature", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) {
         // Bytes 0 and 1 hold the algorithm and bytes 2 to 9 the key id. Byte 40 lies past both,
         // so the line still names the right key and fails as a signature.
         s.signature = flip_decoded_byte(s.signature, 40);
       },
       UpdateErrorKind::FileSignatureInvalid, "update file signature is not valid"},
      {"a changed byte of the global signature", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) {
         // This line decodes to a bare 64-byte signature with no algorithm or key id in front, so
         // byte 10 is part of the signature itself.
         s.global = flip_decoded_byte(s.global, 10);
       },
       UpdateErrorKind::CommentSignatureInvalid, "update trusted comment signature is not valid"},
      {"another key", false, true, "version:2.1.0", none, UpdateErrorKind::KeyIdMismatch,
       "update signature was made by another key"},
      {"another key under a forged key id", false, true, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines& ours) {
         // Puts the configured key's id, bytes 2 to 9, over the one in the other key's signature.
         // The id check then has nothing to object to, and the refusal must come from the
         // signature not matching the key.
         std::string forged = base64_decode(s.signature);
         const std::string our_id = base64_decode(ours.signature).substr(2, 8);
         forged.replace(2, 8, our_id);
         s.signature = base64_encode(forged);
       },
       UpdateErrorKind::FileSignatureInvalid, "update file signature is not valid"},
      {"a trusted comment naming another version", false, false, "timestamp:1\tversion:2.0.9", none,
       UpdateErrorKind::VersionNotSigned, "update trusted comment does not name version 2.1.0"},
      {"a trusted comment naming a longer version", false, false, "version:2.1.0-rc.1", none,
       UpdateErrorKind::VersionNotSigned, "update trusted comment does not name version 2.1.0"},
      {"a trusted comment naming no version", true, false, "file:vormilex", none,
       UpdateErrorKind::VersionNotSigned, "update trusted comment does not name version 2.1.0"},
      {"a truncated signature line", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) {
         // The line holds 74 bytes in 100 characters. Without the last group of four it is still
         // valid Base64, 96 characters for 72 bytes, so it is the length check that must refuse
         // it.
         s.signature.resize(s.signature.size() - 4);
       },
       UpdateErrorKind::SignatureMalformed, "the signature line has the wrong length"},
      {"a signature line cut mid-group", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) {
         // Taking off three characters leaves 97, one more than 24 whole groups, which cannot be
         // decoded at all. Hence a different message from the case above.
         s.signature.resize(s.signature.size() - 3);
       },
       UpdateErrorKind::SignatureMalformed, "the signature line is not Base64"},
      {"a non-Base64 signature line", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) { s.signature[20] = '*'; },
       UpdateErrorKind::SignatureMalformed, "the signature line is not Base64"},
      {"a truncated global signature line", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) { s.global.resize(s.global.size() - 8); },
       UpdateErrorKind::SignatureMalformed,
       "the trusted comment signature line has the wrong length"},
      {"a non-Base64 global signature line", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) { s.global[5] = '!'; },
       UpdateErrorKind::SignatureMalformed, "the trusted comment signature line is not Base64"},
      {"no trusted comment line", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) { s.trusted = "comment: version:2.1.0"; },
       UpdateErrorKind::SignatureMalformed, "the trusted comment line is missing"},
      {"no untrusted comment line", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) { s.untrusted = ""; },
       UpdateErrorKind::SignatureMalformed, "the untrusted comment line is missing"},
      {"an unknown signature algorithm", false, false, "version:2.1.0",
       [](std::string&, SigLines& s, const SigLines&) {
         std::string raw = base64_decode(s.signature);
         // Changes just the second algorithm letter, so the line keeps its length, key id and
         // signature, and the algorithm is the one thing wrong.
         raw[1] = 'X';
         s.signature = base64_encode(raw);
       },
       UpdateErrorKind::SignatureAlgorithm, "update signature algorithm is not supported"},
  };
  // The configured key's own signature line, for the forged key id.
  const SigLines ours =
      SigLines::of(make_signed("ours.bin", key(), "version:2.1.0", false).signature);
  // Collects the complete messages by kind while the cases run, for the comparison after the loop.
  std::map<UpdateErrorKind, std::set<std::string>> texts;
  int n = 0;
  for (const auto& c : cases) {
    // A number per case gives each one its own file name, and through the name its own content.
    const std::string name = "case-" + std::to_string(n++) + ".bin";
    auto s = make_signed(name, c.other_signer ? other_key() : key(), c.trusted_comment, c.legacy);
    ASSERT_FALSE(s.signature.empty()) << c.name;
    SigLines lines = SigLines::of(s.signature);
    // Runs after signing, so the signature still belongs to the unchanged bytes and lines.
    // Changing them earlier would simply produce another valid signature.
    c.change(s.bytes, lines, ours);
    auto result = download(name, s.bytes, lines.text());
    // Stops the test here, because the lines below read an error that a success does not have.
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().text;
    EXPECT_NE(result.error().text.find(c.text), std::string::npos)
        << c.name << ": " << result.error().text;
    // Checked inside the loop, so a leftover file is blamed on the case that left it.
    EXPECT_TRUE(update_files_in(data_folder()).empty()) << c.name << ": a refused file was kept";
    texts[c.kind].insert(result.error().text);
  }
  // No two kinds of refusal share a text.
  std::set<std::string> all;
  // Adds up the distinct messages of each kind; a message that several cases share within one kind
  // counts once.
  size_t total = 0;
  for (const auto& [kind, set] : texts) {
    for (const auto& t : set) {
      // Compares every message with the sets of all other kinds. Repeats within a kind are fine,
      // since several cases expect the same message.
      for (const auto& [other_kind, other_set] : texts) {
        if (other_kind != kind) {
          EXPECT_EQ(other_set.count(t), 0u) << t;
        }
      }
    }
    total += set.size();
  }
  // Guards the comparison above against passing on too little. The table expects six kinds and
  // eleven different messages: six for malformed signatures and one for each other kind.
  EXPECT_GE(texts.size(), 6u);
  EXPECT_GT(total, 8u);
}

// `setting` builds the configured value from the public key file's text. No `error` means that the
// value must be accepted.
struct KeyCase {
  const char* name;
  std::function<std::string(const std::string& file_text)> setting;
  std::optional<UpdateErrorKind> error;
};

TEST_F(MinisignVerifyTest, KeySettingMustBeTheBase64OfThePublicKeyFile) {
  const std::string file = key().public_key_file();
  // The comment line names the key id in hex without leading zeros, so only
  // the key line has a fixed length: 42 bytes in Base64.
  const std::string key_line(updater::split_lines(file)[1]);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. They form 14 groups
  // of three, so 56 characters with no padding. The cut to 52 characters below relies on this.
  ASSERT_EQ(key_line.size(), 56u) << file;
  const KeyCase cases[] = {
      {"the setting as minisign's file in Base64",
       [](const std::string& f) { return base64_encode(f); }, std::nullopt},
      {"with a line break after it", [](const std::string& f) { return base64_encode(f) + "\n"; },
       std::nullopt},
      {"empty", [](const std::string&) { return std::string(); }, UpdateErrorKind::NoKeyConfigured},
      {"blank", [](const std::string&) { return std::string("  \n"); },
       UpdateErrorKind::NoKeyConfigured},
      {"the key line alone", [&](const std::string&) { return key_line; },
       UpdateErrorKind::KeyMalformed},
      {"the key file in the clear", [](const std::string& f) { return f; },
       UpdateErrorKind::KeyMalformed},
      {"Base64 without its padding",
       [](const std::string& f) {
         std::string t = base64_encode(f);
         while (!t.empty() && t.back() == '=') t.pop_back();
         return t;
       },
       UpdateErrorKind::KeyMalformed},
      {"Base64 truncated into the key line",
       [](const std::string& f) {
         std::string t = base64_encode(f);
         // Two groups, so that the cut always reaches into the key line
         // (one group may hold only the final line break).
         return t.substr(0, t.size() - 8);
       },
       UpdateErrorKind::KeyMalformed},
      {"a non-Base64 character",
       [](const std::string& f) {
         std::string t = base64_encode(f);
         t[30] = '#';
         return t;
       },
       UpdateErrorKind::KeyMalformed},
      {"Base64 broken over two lines",
       [](const std::string& f) {
         std::string t = base64_encode(f);
         // 76 characters is the usual wrap width of Base64 tools. A line break after the whole
         // value is accepted in the case above, but one inside it is not.
         return t.substr(0, 76) + "\n" + t.substr(76);
       },
       UpdateErrorKind::KeyMalformed},
      {"the comment line alone",
       [](const std::string& f) {
         // Decodes without trouble, but the result has no second line to hold a key.
         return base64_encode(std::string(updater::split_lines(f)[0]) + "\n");
       },
       UpdateErrorKind::KeyMalformed},
      {"a truncated key line",
       [&](const std::string& f) {
         // 52 characters are 13 whole groups, so the key line still decodes, but to 39 bytes
         // instead of 42. The outer Base64 is intact, and the fault shows only in the inner line.
         return base64_encode(std::string(updater::split_lines(f)[0]) + "\n" +
                              key_line.substr(0, 52) + "\n");
       },
       UpdateErrorKind::KeyMalformed},
      {"a signature file instead",
       [&](const std::string&) {
         // A signature file also begins with a comment line followed by a Base64 line, but that
         // line holds 74 bytes rather than a key's 42.
         return base64_encode(make_signed("k.bin", key(), "version:2.1.0", false).signature);
       },
       UpdateErrorKind::KeyMalformed},
  };
  for (const auto& c : cases) {
    auto parsed = updater::parse_update_key_setting(c.setting(file));
    if (!c.error) {
      ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().text;
      // The key id minisign printed in the comment line (minisign leaves
      // out its leading zeros).
      std::string id = updater::key_id_text(parsed->key_id);
      // For example, an id text of 00AB12 becomes AB12, the form in which the file has it.
      id.erase(0, id.find_first_not_of('0'));
      // The space before and the line break after make this match the whole id, not the tail of a
      // longer one.
      EXPECT_NE(file.find(" " + id + "\n"), std::string::npos) << c.name;
    } else {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error().kind, *c.error) << c.name << ": " << parsed.error().text;
    }
  }
  // The empty setting's message is checked in full here; the loop compares kinds only.
  EXPECT_EQ(updater::parse_update_key_setting("").error().text, "no update key configured");
}

}  // namespace
}  // namespace vx::updater_test
