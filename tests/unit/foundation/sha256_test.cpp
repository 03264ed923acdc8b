#include "foundation/sha256.h"

#include <string>

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// The standard's own examples (one block, two blocks, a million bytes) and a message with a zero
// byte inside.
TEST(Sha256, DigestsOfKnownMessages) {
    const struct {
        std::string message;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string("a\0b", 3),
         "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
    }
}

} // namespace
} // namespace tavlo
