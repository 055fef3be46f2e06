// MD5 and SHA-1: the RFC 1321 and FIPS 180-1 suites and random inputs against Python's
// hashlib (tests/data/make_digest_vectors.py), fed whole and in uneven pieces; SHA-1's
// state rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/md5.h"
#include "core/sha1.h"
#include "support/hex_bytes.h"

namespace {

struct DigestVector {
    const char* hex;                              // input bytes
    int repeat;                                   // times the input is repeated
    const char* md5;
    const char* sha1;
};

const DigestVector kVectors[] = {
#include "data/digest_vectors.inc"
};

std::string Md5Hex(const MD5_CTX& ctx)
{
    std::string out;
    char two[3];
    for (unsigned char byte : ctx.digest) {
        snprintf(two, sizeof two, "%02x", byte);
        out += two;
    }
    return out;
}

std::string Sha1Hex(const SHA1Context& ctx)
{
    std::string out;
    char eight[9];
    for (uint32_t word : ctx.Message_Digest) {
        snprintf(eight, sizeof eight, "%08x", word);
        out += eight;
    }
    return out;
}

// The whole message (input repeated) handed over in pieces of 1 to 150 bytes, or
// whole pieces of the input when it is repeated.
template <typename Feed>
void FeedMessage(const DigestVector& v, bool uneven, Feed feed)
{
    const std::vector<unsigned char> input = FromHex(v.hex);
    if (v.repeat > 1) {
        const std::vector<unsigned char> block = [&] {
            std::vector<unsigned char> b;
            for (int i = 0; i < 1000; ++i)
                b.insert(b.end(), input.begin(), input.end());
            return b;
        }();
        int left = v.repeat;
        for (; left >= 1000; left -= 1000)
            feed(block.data(), unsigned(block.size()));
        for (; left > 0; --left)
            feed(input.data(), unsigned(input.size()));
        return;
    }
    if (!uneven) {
        feed(input.data(), unsigned(input.size()));
        return;
    }
    std::mt19937 rng(unsigned(input.size()));
    for (size_t at = 0; at < input.size();) {
        const size_t n = std::min<size_t>(input.size() - at, 1 + rng() % 150);
        feed(input.data() + at, unsigned(n));
        at += n;
    }
}

}  // namespace

TEST(Digests, PublishedSuitesAndHashlib)
{
    for (const DigestVector& v : kVectors) {
        for (bool uneven : {false, true}) {
            SCOPED_TRACE(std::string(v.hex).substr(0, 40) + (uneven ? " (uneven pieces)" : ""));
            MD5_CTX md5;
            MD5Init(&md5);
            FeedMessage(v, uneven, [&](const unsigned char* p, unsigned n) { MD5Update(&md5, p, n); });
            MD5Final(&md5);
            EXPECT_EQ(Md5Hex(md5), v.md5);

            SHA1Context sha;
            SHA1Reset(&sha);
            FeedMessage(v, uneven, [&](const unsigned char* p, unsigned n) { SHA1Input(&sha, p, n); });
            ASSERT_TRUE(SHA1Result(&sha));
            EXPECT_EQ(Sha1Hex(sha), v.sha1);
        }
    }
}

TEST(Digests, Sha1RefusesInputAfterItsResult)
{
    const unsigned char abc[] = {'a', 'b', 'c'};
    SHA1Context sha;
    SHA1Reset(&sha);
    SHA1Input(&sha, abc, 3);
    ASSERT_TRUE(SHA1Result(&sha));
    const std::string digest = Sha1Hex(sha);
    EXPECT_EQ(digest, "a9993e364706816aba3e25717850c26c9cd0d89d");

    // A second result changes nothing.
    EXPECT_TRUE(SHA1Result(&sha));
    EXPECT_EQ(Sha1Hex(sha), digest);

    // More input afterwards corrupts the context for good.
    SHA1Input(&sha, abc, 3);
    EXPECT_FALSE(SHA1Result(&sha));
    SHA1Input(&sha, abc, 3);
    EXPECT_FALSE(SHA1Result(&sha));

    SHA1Reset(&sha);
    SHA1Input(&sha, abc, 3);
    EXPECT_TRUE(SHA1Result(&sha));
    EXPECT_EQ(Sha1Hex(sha), digest);
}

TEST(Digests, Sha1RefusesAMessageLongerThanItsBitCount)
{
    SHA1Context sha;
    SHA1Reset(&sha);
    sha.Length_High = 0xFFFFFFFFu;
    sha.Length_Low = 0xFFFFFFF8u;                 // one byte short of 2^64 bits
    const unsigned char byte = 'x';
    SHA1Input(&sha, &byte, 1);
    EXPECT_FALSE(SHA1Result(&sha));
}
