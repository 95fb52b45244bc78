/*
 * Exercises the channel base reader, the password hashing it relies on, the evaluation of
 * calculation rules and the attribute names. Most parser tests build a text in memory and then
 * look either at the resulting definition or at the error string. Operator lines tie the two
 * halves together: a password is hashed, written into a line, parsed back and verified against the
 * stored hash. The last two tests leave memory behind and use the project's README and the built
 * server program, whose paths come from macros set by the build. Each test makes its own data, so
 * their order doesn't matter.
 */
#include "suite/channelbasefile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <bit>

#include "suite/attributenames.h"
#include "suite/calculationrule.h"
#include "suite/passwordhash.h"

namespace {

// Tests hash with the fewest iterations the format accepts, to stay quick.
constexpr int kTestIterations = kMinPasswordIterations;

// The fixed name "plant.chb" becomes the start of parse errors, which the fault tests compare.
// Text passed here is encoded as UTF-8 first, so a test for malformed bytes has to call Parse
// itself.
std::optional<ChannelBaseDef> ParseText(const QString& text, QString* error) {
    return ChannelBaseFile::Parse(text.toUtf8(), QStringLiteral("plant.chb"), error);
}

// Analog values are held as the bit pattern of a float inside a 32-bit integer: 20.5 is stored as
// 0x41A40000. A plain numeric cast would turn that into roughly 1.1e9, so the bits are
// reinterpreted instead.
float AsFloat(uint32_t raw) {
    return std::bit_cast<float>(raw);
}

// The text mixes the variations a reader has to accept: a CRLF line end, a trailing comment, a
// blank line, indentation by spaces or a tab, exponent and hex numbers, a name outside ASCII,
// escaped quotes and an empty message.
TEST(ChannelBaseFile, ReadsEveryKindOfLine) {
    const QString text =
        QStringLiteral(
            "# Channel base of the boiler house\n"
            "channelbase 1\r\n"
            "interval 50   # faster than the default\n"
            "\n"
            "object 1 \"Boiler\"\n"
            "channel 10 \"Temp\" analog min=-50 max=1.5e2 value=20.5\n"
            "    attribute 28 140\n"
            "    rule sine period=0.5\n"
            "channel 11 \"Pump\" discrete value=0x10 access=0x04\n"
            "    rule ramp period=4 low=0 high=3\n"
            "object 2 \"Котёл\"\n"
            "channel 20 \"Level\" analog\n"
            "channel 21 \"Valve\" discrete\n"
            "\trule toggle period=2\n"
            "message A \"Pump \\\"P1\\\" failed\"\n"
            "message W \"\"\n") +
        ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("pw"), 0x0F, 0xF0,
                                      kTestIterations) +
        u'\n';
    QString error;
    const auto def = ParseText(text, &error);
    // ASSERT rather than EXPECT, because everything below dereferences the result. The size checks
    // further down use it for the same reason, before indexing.
    ASSERT_TRUE(def) << error.toStdString();
    EXPECT_EQ(def->intervalMs, 50);
    ASSERT_EQ(def->objects.size(), 2u);
    EXPECT_EQ(def->objects[1].name, QStringLiteral("Котёл"));

    const ObjectDef& boiler = def->objects[0];
    EXPECT_EQ(boiler.number, 1);
    ASSERT_EQ(boiler.channels.size(), 2u);
    const ChannelDef& temp = boiler.channels[0];
    EXPECT_EQ(temp.number, 10);
    EXPECT_FALSE(temp.discrete);
    EXPECT_EQ(temp.minimum, -50.0f);
    EXPECT_EQ(temp.maximum, 150.0f);
    EXPECT_EQ(AsFloat(temp.value), 20.5f);
    ASSERT_EQ(temp.attributes.size(), 1u);
    EXPECT_EQ(temp.attributes[0].first, 28);
    EXPECT_EQ(AsFloat(temp.attributes[0].second), 140.0f);
    ASSERT_TRUE(temp.rule);
    EXPECT_EQ(temp.rule->kind, RuleKind::Sine);
    EXPECT_EQ(temp.rule->low, -50.0);  // the channel's range by default
    EXPECT_EQ(temp.rule->high, 150.0);

    const ChannelDef& pump = boiler.channels[1];
    EXPECT_TRUE(pump.discrete);
    // A discrete channel keeps the integer itself, not float bits, so 0x10 is compared directly
    // with 16.
    EXPECT_EQ(pump.value, 16u);
    EXPECT_EQ(pump.access, 0x04);
    EXPECT_EQ(pump.maximum, 0.0f);  // discrete channels carry no range
    // The high end comes from the rule's own line here, overriding any default.
    EXPECT_EQ(pump.rule->high, 3.0);

    const ChannelDef& level = def->objects[1].channels[0];
    EXPECT_EQ(level.minimum, 0.0f);  // analog defaults
    EXPECT_EQ(level.maximum, 100.0f);
    const ChannelDef& valve = def->objects[1].channels[1];
    // The toggle names no low or high and a discrete channel has no range to borrow from, so the
    // rule falls back to 0 and 1. Compare the sine above, which took -50 and 150 from its analog
    // channel.
    EXPECT_EQ(valve.rule->low, 0.0);
    EXPECT_EQ(valve.rule->high, 1.0);

    ASSERT_EQ(def->messages.size(), 2u);
    EXPECT_EQ(def->messages[0].messageClass, QChar(u'A'));
    EXPECT_EQ(def->messages[0].text, QStringLiteral("Pump \"P1\" failed"));

    ASSERT_EQ(def->operators.size(), 1u);
    const OperatorDef& chief = def->operators[0];
    EXPECT_EQ(chief.name, QStringLiteral("chief"));
    EXPECT_EQ(chief.screenRights, 0x0F);
    EXPECT_EQ(chief.commandRights, 0xF0);
    // The hash is a fixed prefix, a number and hex digits joined by colons, so "pw:" can't turn up
    // by chance.
    EXPECT_FALSE(chief.passwordHash.contains(QStringLiteral("pw:")));
    // OperatorLine is given no salt, so the hash is checked by verifying the password rather than
    // by comparing it with a fixed text.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("pw"), chief.passwordHash));
}

TEST(ChannelBaseFile, RejectsFaultsWithTheirLine) {
    // A well-formed hash for the operator cases whose fault lies elsewhere, so that the hash isn't
    // what gets rejected.
    const QString hash = HashPassword(QStringLiteral("x"), QByteArray(16, 'S'), kTestIterations);
    // A case holds the text, the line that must be blamed and a fragment of the message. Matching
    // a fragment leaves the rest of the wording free to change.
    struct Case {
        QString text;
        int line;
        const char* says;
    };
    const QString head = QStringLiteral("channelbase 1\nobject 1 \"Boiler\"\n");  // lines 1 and 2
    const Case cases[] = {
        {QStringLiteral("object 1 \"A\"\n"), 1, "must begin with"},
        {QStringLiteral("# only a comment\n\nchannelbase 2\n"), 3, "version 1"},
        {QStringLiteral("channelbase 1\nchannelbase 1\n"), 2, "twice"},
        {QStringLiteral("channelbase 1\nchannel 1 \"A\" analog\n"), 2, "follow an \"object\""},
        {QStringLiteral("channelbase 1\nattribute 2 1\n"), 2, "follow a \"channel\""},
        {QStringLiteral("channelbase 1\nsetpoint 4\n"), 2, "unknown keyword"},
        {QStringLiteral("channelbase 1\ninterval 5\n"), 2, "interval"},
        {head + QStringLiteral("object 1 \"Other\"\n"), 3, "object number 1"},
        {head + QStringLiteral("object 2 \"Boiler\"\n"), 3, "object name"},
        {head + QStringLiteral("object 3 Bare\n"), 3, "quoted"},
        {head + QStringLiteral("object 70000 \"Big\"\n"), 3, "0 to 65535"},
        {head + QStringLiteral("channel 1 \"A\" analog\nobject 2 \"B\"\nchannel 1 \"B\" analog\n"),
         5, "channel number 1"},
        {head + QStringLiteral("channel 65535 \"A\" analog\n"), 3, "0 to 65534"},
        {head + QStringLiteral("channel 1 \"FourteenChars!\" analog\n"), 3, "1 to 13"},
        {head + QStringLiteral("channel 1 \"\" analog\n"), 3, "1 to 13"},
        {head + QStringLiteral("channel 1 \"A\" digital\n"), 3, "analog or discrete"},
        {head + QStringLiteral("channel 1 \"A analog\n"), 3, "not closed"},
        {head + QStringLiteral("channel 1 \"A\\n\" analog\n"), 3, "unknown escape"},
        {head + QStringLiteral("channel 1 \"A\"analog\n"), 3, "followed by a blank"},
        {head + QStringLiteral("channel 1 \"A\" analog min=5 max=1\n"), 3, "min is greater"},
        {head + QStringLiteral("channel 1 \"A\" analog min=1,5\n"), 3, "must be a number"},
        {head + QStringLiteral("channel 1 \"A\" analog value=nan\n"), 3, "must be a number"},
        {head + QStringLiteral("channel 1 \"A\" analog max=1e39\n"), 3, "must be a number"},
        {head + QStringLiteral("channel 1 \"A\" discrete value=1.5\n"), 3, "integer"},
        {head + QStringLiteral("channel 1 \"A\" discrete value=0x100000000\n"), 3, "integer"},
        {head + QStringLiteral("channel 1 \"A\" analog colour=red\n"), 3, "no option \"colour\""},
        {head + QStringLiteral("channel 1 \"A\" analog min=1 min=2\n"), 3, "twice"},
        {head + QStringLiteral("channel 1 \"A\" analog access=256\n"), 3, "0 to 255"},
        {head + QStringLiteral("channel 1 \"A\" analog\nattribute 0 1\n"), 4, "value="},
        {head + QStringLiteral("channel 1 \"A\" discrete\nattribute 12 1\n"), 4, "bit attributes"},
        {head + QStringLiteral("channel 1 \"A\" analog\nattribute 47 1\n"), 4, "unknown attribute"},
        {head + QStringLiteral("channel 1 \"A\" analog\nattribute 28 1\nattribute 28 2\n"), 5,
         "twice"},
        {head + QStringLiteral("channel 1 \"A\" analog\nrule sine\n"), 4, "period"},
        {head + QStringLiteral("channel 1 \"A\" analog\nrule sine period=0\n"), 4, "0.01 to 86400"},
        {head + QStringLiteral("channel 1 \"A\" analog\nrule square period=1\n"), 4,
         "unknown rule"},
        {head + QStringLiteral("channel 1 \"A\" analog\nrule sine period=1\nrule ramp period=1\n"),
         5, "has a rule"},
        {head + QStringLiteral("operator \"op\" screens=1 commands=1 password=secret\n"), 3,
         "pbkdf2-sha256"},
        {head + QStringLiteral("operator \"op\" screens=1 password=") + hash + u'\n', 3,
         "commands="},
        {head + QStringLiteral("operator \"op\" screens=1 commands=1 password=") + hash +
             QStringLiteral("\noperator \"op\" screens=1 commands=1 password=") + hash + u'\n',
         4, "twice"},
        {head + QStringLiteral("operator \"op\" screens=1 commands=1 password=pbkdf2-sha256:10:") +
             QString(32, u'a') + u':' + QString(64, u'b') + u'\n',
         3, "iteration"},
        {head + QStringLiteral("message AB \"x\"\n"), 3, "one character"},
        {head + QStringLiteral("message A \"") + QString(46, u'x') + QStringLiteral("\"\n"), 3,
         "45"},
        {head + QStringLiteral("object 3 \"x\" ") + QString(1100, u'#') + u'\n', 3, "longer"},
        {head + QStringLiteral("object 3 \"a\x01\"\n"), 3, "control character"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by the previous one can't satisfy the
        // checks.
        QString error;
        EXPECT_FALSE(ParseText(c.text, &error)) << c.text.toStdString();
        const QString where = QStringLiteral("plant.chb:%1: ").arg(c.line);
        EXPECT_TRUE(error.startsWith(where)) << error.toStdString() << "\nfor\n"
                                             << c.text.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString() << "\nfor\n"
                                                               << c.text.toStdString();
    }
}

// These faults concern the input as a whole: no content, bytes that aren't UTF-8, a file that
// can't be opened and one that is too big.
TEST(ChannelBaseFile, RejectsWholeFileFaults) {
    QString error;
    EXPECT_FALSE(ParseText(QString(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("must begin"))) << error.toStdString();

    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is an ordinary "(" and can't continue it.
    EXPECT_FALSE(ChannelBaseFile::Parse(QByteArray("channelbase 1\nobject 1 \"\xC3\x28\"\n"),
                                        QStringLiteral("plant.chb"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("UTF-8"))) << error.toStdString();

    // The directory and its contents are removed when this goes out of scope, so the large file
    // below doesn't outlive the test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(ChannelBaseFile::Load(dir.filePath(QStringLiteral("missing.chb")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.chb"))) << error.toStdString();

    // Larger than allowed, though every line is a harmless comment.
    const QString big = dir.filePath(QStringLiteral("big.chb"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // With its newline each line is 1000 bytes.
    QByteArray line(999, '#');
    line += '\n';
    file.write("channelbase 1\n");
    // The count covers the comment lines alone and the loop ends only once it exceeds the limit.
    // With a limit of 2500 it would write three lines, 3000 bytes, and the header adds 14 more.
    for (qint64 written = 0; written <= ChannelBaseFile::kMaxFileSize; written += line.size())
        file.write(line);
    // Closing flushes what QFile still buffers. Load opens the file by name, so without this it
    // could see a shorter one.
    file.close();
    EXPECT_FALSE(ChannelBaseFile::Load(big, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("larger"))) << error.toStdString();
}

// Salts are fixed here so that hashes can be compared for equality. The test goes from matching
// and mismatching passwords to refused inputs, and then to damaged hashes.
TEST(PasswordHash, SaltedAndChecked) {
    const QByteArray salt(16, 'A');
    const QString hash = HashPassword(QStringLiteral("secret"), salt, kTestIterations);
    ASSERT_TRUE(IsValidPasswordHash(hash));
    EXPECT_FALSE(hash.contains(QStringLiteral("secret")));
    EXPECT_EQ(PasswordHashIterations(hash), kTestIterations);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("secret"), hash));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("Secret"), hash));
    EXPECT_FALSE(VerifyPassword(QString(), hash));
    // Same password, other salt: another hash.
    EXPECT_NE(HashPassword(QStringLiteral("secret"), QByteArray(16, 'B'), kTestIterations), hash);
    // Equal inputs must give an equal hash, since a stored password can only be checked by
    // deriving it again.
    EXPECT_EQ(HashPassword(QStringLiteral("secret"), salt, kTestIterations), hash);
    EXPECT_NE(NewPasswordSalt(), NewPasswordSalt());

    // Out of range: nothing is hashed.
    EXPECT_TRUE(HashPassword(QStringLiteral("x"), QByteArray(4, 'A'), kTestIterations).isEmpty());
    EXPECT_TRUE(HashPassword(QStringLiteral("x"), salt, 10).isEmpty());
    // One character over the limit. A password of exactly kMaxPasswordLength is accepted in
    // StoredHashesKeepVerifying.
    EXPECT_TRUE(
        HashPassword(QString(kMaxPasswordLength + 1, u'x'), salt, kTestIterations).isEmpty());

    QString corrupted = hash;
    // The last digit is swapped for another hex digit, and the choice between 0 and 1 makes sure
    // it really changes. The form stays valid while the key is wrong, which keeps the format check
    // and the password check apart.
    corrupted[corrupted.size() - 1] = corrupted.back() == u'0' ? u'1' : u'0';
    EXPECT_TRUE(IsValidPasswordHash(corrupted));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("secret"), corrupted));
    // In turn: no fields at all, another scheme, one field too many, a key one byte short, and
    // every "a" turned into "g". The last always alters the hash, because "sha256" in the prefix
    // contains an "a".
    for (const QString& bad :
         {QStringLiteral("secret"), QStringLiteral("md5:1000:aa:bb"), hash + QStringLiteral(":x"),
          hash.left(hash.size() - 2), QString(hash).replace(u'a', u'g')}) {
        EXPECT_FALSE(IsValidPasswordHash(bad)) << bad.toStdString();
        EXPECT_FALSE(VerifyPassword(QStringLiteral("secret"), bad));
    }
}

// Published PBKDF2-HMAC-SHA256 answers: the two of RFC 7914 section 11
// (64-byte keys, two blocks) and the widely used 32-byte ones, the last of
// which also passes through a whole stored hash.
TEST(PasswordHash, DerivationGivesThePublishedAnswers) {
    struct Vector {
        // Password and salt are byte arrays because one row has zero bytes inside. That row passes
        // explicit lengths, 9 and 5, as a plain C string would end at the zero.
        QByteArray password;
        QByteArray salt;
        int iterations;
        const char* key;
    };
    const Vector vectors[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096,
         "89b69d0516f829893c696226650a8687"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.key);
        // Two hex digits make a byte, so the expected text decides how much key is requested: 128
        // digits ask for 64 bytes, 80 for 40 and 32 for 16. SHA-256 yields 32 bytes a block, so
        // the 40-byte key needs a second block and uses 8 bytes of it.
        const int keySize = int(qstrlen(v.key) / 2);
        EXPECT_EQ(
            DerivePasswordKey(QString::fromUtf8(v.password), v.salt, v.iterations, keySize).toHex(),
            QByteArray(v.key));
    }

    // The stored form of the long vector (its first 32 bytes are the key).
    const QString stored = QStringLiteral(
        "pbkdf2-sha256:4096:"
        "73616c7453414c5473616c7453414c5473616c7453414c5473616c7453414c5473616c74:"
        "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1");
    EXPECT_TRUE(VerifyPassword(QStringLiteral("passwordPASSWORDpassword"), stored));
    // Only the case of the final letter differs.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("passwordPASSWORDpassworD"), stored));
    // Hashing must reproduce the stored text exactly, including the lower-case hex and the field
    // order.
    EXPECT_EQ(HashPassword(QStringLiteral("passwordPASSWORDpassword"),
                           QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096),
              stored);
    // A password beyond ASCII is derived from its UTF-8 bytes (the answer
    // from another implementation, Python's hashlib).
    EXPECT_EQ(DerivePasswordKey(QStringLiteral("пароль"), "salt", 1).toHex(),
              QByteArray("1d27b2ec5727823af223a7fc0902636818fa82a1ca2512a12ce8cfa416a15146"));
}

// Hashes as channel bases already hold them: each verifies, is written again
// byte for byte, and refuses a password one character off. Around the
// HMAC's 64-byte block a password is used as it is (64) or hashed first
// (65, 256); an empty password and one beyond the BMP derive like others.
// The first is the example project's operator.
TEST(PasswordHash, StoredHashesKeepVerifying) {
    // A row needs no salt or iteration count of its own, since both are read back out of the hash.
    struct Stored {
        QString password;
        const char* hash;
    };
    // The salts run from 8 to 64 bytes and the iteration counts from 1000 to 100000, so
    // verification has to take both from the stored text instead of assuming today's values.
    const Stored stored[] = {
        {QStringLiteral("boiler"),
         "pbkdf2-sha256:100000:99d335f458b7a226677ae649b8de3e7d:"
         "7872ef9729093718bf027ffc3c3d68d170bf98ce21be3925f75b594f0f1ec5e8"},
        {QStringLiteral("boiler"),
         "pbkdf2-sha256:100000:4141414141414141:"
         "2ebfaff2f2e921aca2bbf4c05ceb12ffb9c7afbf7bc8b8946280de3a61d24e3c"},
        {QString(64, u'p'),
         "pbkdf2-sha256:1000:73616c7473616c74:"
         "c4bdf39931adfa8b74fcfdb7d06c9628d87db254c8cecb1005950d41ab6dce46"},
        {QString(65, u'p'),
         "pbkdf2-sha256:1000:73616c7473616c74:"
         "8c09e6d5098764f17fb243b8d9b9604b8579c500c32c602fff00648519bcb401"},
        {QString(kMaxPasswordLength, u'x'),
         "pbkdf2-sha256:1001:"
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
         "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f:"
         "974d6cd63dbbee2ef20d6483177ae285d02e58b7cb3dc5560c34484d8983d334"},
        {QString(),
         "pbkdf2-sha256:1000:00112233445566778899aabbccddeeff:"
         "e12d6ee2a7f80bc47b634673234fab4f640358f056f5bf8d0e89a405c1afff86"},
        {QStringLiteral("chief\u00e9\U0001F600"),
         "pbkdf2-sha256:1000:30313233343536373839616263646566:"
         "b1120925ac4c2e32a69eca1f758beef08d25cc4b3a87f44371839ac46290eb45"},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.hash);
        const QString hash = QString::fromLatin1(s.hash);
        EXPECT_TRUE(VerifyPassword(s.password, hash));
        // For the row of kMaxPasswordLength characters the extra letter also exceeds the length
        // limit, and that must be a plain refusal too.
        EXPECT_FALSE(VerifyPassword(s.password + u'x', hash));
        // Hex fields can't contain a colon, so the split is unambiguous: part 1 is the iteration
        // count, part 2 the salt and part 3 the key. For example, 73616c7473616c74 decodes to
        // "saltsalt".
        const QStringList parts = hash.split(u':');
        EXPECT_EQ(
            HashPassword(s.password, QByteArray::fromHex(parts[2].toLatin1()), parts[1].toInt()),
            hash);
    }
    // Key lengths that are not whole blocks take the blocks' leading bytes.
    const QByteArray three =
        "31044d8b3a674399923729fb511147dd0325014ee06f712c4c6f6889b98e1e63"
        "c1f7295471e24bad6bb586b6de254562432975ea4bac74738a10dcc9a5311b5c"
        "45";
    // The sizes lie around the 32-byte block: 33 takes one block and a byte of the second, 65
    // takes two blocks and a byte of the third. The text holds 65 bytes, enough for the largest.
    for (const int size : {1, 31, 33, 65})
        EXPECT_EQ(DerivePasswordKey(QStringLiteral("s3cret"), "salt", 3, size).toHex(),
                  three.left(2 * size))
            << size;
    // An empty salt is a salt like any other to the derivation.
    EXPECT_EQ(DerivePasswordKey(QStringLiteral("s3cret"), {}, 2).toHex(),
              QByteArray("e23abbcfc305025d322e952323d7e131ef62e40b5aae491ccd23650af61da713"));
    // Zero iterations or a zero key size gives an empty result. The derivation itself accepts
    // counts as low as 1, whereas HashPassword enforces its own minimum.
    EXPECT_TRUE(DerivePasswordKey(QStringLiteral("s3cret"), "salt", 0).isEmpty());
    EXPECT_TRUE(DerivePasswordKey(QStringLiteral("s3cret"), "salt", 1, 0).isEmpty());
}

TEST(CalculationRule, ValuesOverThePeriod) {
    struct Case {
        RuleKind kind;
        bool discrete;
        double low, high, period, t;
        double want;
    };
    // Time wraps at the period: at t=5 with period 4 the ramp is a quarter through, so 0 to 10
    // gives 2.5. A toggle holds low for the first half and high for the second. A discrete ramp
    // divides the period among its integers, both ends included: 5 down to 2 is four values, one
    // unit of time each in a period of 4, so t=1.5 falls in the second step and gives 4.
    const Case cases[] = {
        {RuleKind::Ramp, false, 0, 10, 4, 0, 0},
        {RuleKind::Ramp, false, 0, 10, 4, 1, 2.5},
        {RuleKind::Ramp, false, 0, 10, 4, 5, 2.5},  // periodic
        {RuleKind::Sine, false, -1, 1, 1, 0, 0},    // starts in the middle
        {RuleKind::Sine, false, -1, 1, 1, 0.25, 1},
        {RuleKind::Sine, false, -1, 1, 1, 0.75, -1},
        {RuleKind::Toggle, false, 2, 8, 1, 0.2, 2},
        {RuleKind::Toggle, false, 2, 8, 1, 0.7, 8},
        {RuleKind::Toggle, true, 0, 1, 2, 1.5, 1},
        {RuleKind::Ramp, true, 0, 3, 4, 0, 0},  // every integer for one step
        {RuleKind::Ramp, true, 0, 3, 4, 1, 1},
        {RuleKind::Ramp, true, 0, 3, 4, 3.9, 3},
        {RuleKind::Ramp, true, 5, 2, 4, 1.5, 4},  // counting down
        {RuleKind::Sine, true, 0, 10, 1, 0.25, 10},
    };
    for (const Case& c : cases) {
        // CalculationRule takes the period before low and high, while the rows list it after them.
        const CalculationRule rule{c.kind, c.period, c.low, c.high};
        // The raw result doesn't say how to read it: the same discrete flag that was passed in
        // decides between integer and float bits.
        const uint32_t raw = EvaluateRule(rule, c.discrete, c.t);
        if (c.discrete)
            EXPECT_EQ(int32_t(raw), int32_t(c.want)) << int(c.kind) << " at " << c.t;
        else
            EXPECT_NEAR(AsFloat(raw), c.want, 1e-5) << int(c.kind) << " at " << c.t;
    }
    // Negative integers come back in two's complement.
    EXPECT_EQ(EvaluateRule({RuleKind::Toggle, 1, -2, 3}, true, 0), uint32_t(-2));
}

// Bit n has the code 9 + n, so the sixteen bits fill 10 to 25. An unknown code gives an empty
// name, not an error, and 47 is also the code the parser rejects as an unknown attribute.
TEST(AttributeNames, KnownCodes) {
    EXPECT_EQ(ChannelAttributeName(0), QStringLiteral("Real"));
    EXPECT_EQ(ChannelAttributeName(10), QStringLiteral("Bit 1"));
    EXPECT_EQ(ChannelAttributeName(25), QStringLiteral("Bit 16"));
    EXPECT_EQ(ChannelAttributeName(26), QStringLiteral("HLimit"));
    EXPECT_EQ(ChannelAttributeName(44), QStringLiteral("Attributes"));
    EXPECT_TRUE(ChannelAttributeName(47).isEmpty());
    EXPECT_TRUE(ChannelAttributeName(256).isEmpty());
}

}  // namespace

// The example that the README gives is a file the server takes as it stands,
// and its operator logs in with the password the README names.
TEST(ChannelBaseFile, ReadmeExampleLoads) {
    QFile readme(QStringLiteral(SKENVAR_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = readme.readAll().split('\n');
    // The heading must be the entire line. If it is missing or reworded the index is -1, which the
    // next check reports.
    const qsizetype heading = lines.indexOf("### Example");
    ASSERT_GE(heading, 0);
    QByteArray example;
    // The section ends at the next line that begins with "#". Comments inside the example don't
    // end it, since the block is indented by four characters, which are cut off here. Other text
    // before the next heading would be parsed as part of the example.
    for (qsizetype i = heading + 1; i < lines.size() && !lines[i].startsWith('#'); ++i)
        example += lines[i].mid(4) + '\n';
    QString error;
    const auto def = ChannelBaseFile::Parse(example, QStringLiteral("README.md"), &error);
    ASSERT_TRUE(def) << error.toStdString();
    ASSERT_EQ(def->objects.size(), 2u);
    ASSERT_EQ(def->operators.size(), 1u);
    EXPECT_EQ(def->operators[0].name, QStringLiteral("chief"));
    // The password here, the README's text and the hash in its example have to be changed
    // together.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("boiler"), def->operators[0].passwordHash));
}

// The server program makes operator lines from a password on standard input.
TEST(ChannelBaseFile, ServerProgramMakesOperatorLines) {
    QProcess tool;
    tool.start(QStringLiteral(SKENVAR_CHSERVER),
               {QStringLiteral("operator-line"), QStringLiteral("chief"),
                QStringLiteral("--commands"), QStringLiteral("0x04")});
    ASSERT_TRUE(tool.waitForStarted());
    // The newline ends the password and isn't part of it, while the blank inside must survive, as
    // the verification below shows.
    tool.write("s3cret pass\n");
    // Signals end of input, so a program that reads on past the first line isn't left waiting.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished());
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // Put after a header line, the output must form a complete channel base, which proves it can
    // be pasted in unchanged. No screens option was given, so its default has to parse as well.
    const QByteArray line = tool.readAllStandardOutput();
    QString error;
    const auto def =
        ChannelBaseFile::Parse("channelbase 1\n" + line, QStringLiteral("tool"), &error);
    ASSERT_TRUE(def) << error.toStdString();
    ASSERT_EQ(def->operators.size(), 1u);
    EXPECT_EQ(def->operators[0].name, QStringLiteral("chief"));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("s3cret pass"), def->operators[0].passwordHash));
    EXPECT_FALSE(line.contains("s3cret"));

    // Bad masks and names are refused without output.
    for (const QStringList& args :
         {QStringList{"operator-line", "chief", "--screens", "256"},
          QStringList{"operator-line", QString(32, QLatin1Char('n'))}, QStringList{"other"}}) {
        QProcess bad;
        bad.start(QStringLiteral(SKENVAR_CHSERVER), args);
        bad.closeWriteChannel();
        // This also fails if the program couldn't be started, so a missing executable doesn't pass
        // for a refusal.
        ASSERT_TRUE(bad.waitForFinished());
        EXPECT_NE(bad.exitCode(), 0);
        EXPECT_TRUE(bad.readAllStandardOutput().isEmpty());
    }
    // So is an empty password, or none at all.
    for (const char* input : {"", "\n", "\r\n"}) {
        SCOPED_TRACE(input);
        QProcess empty;
        empty.start(QStringLiteral(SKENVAR_CHSERVER),
                    {QStringLiteral("operator-line"), QStringLiteral("chief")});
        ASSERT_TRUE(empty.waitForStarted());
        empty.write(input);
        empty.closeWriteChannel();
        ASSERT_TRUE(empty.waitForFinished());
        EXPECT_NE(empty.exitCode(), 0);
        EXPECT_TRUE(empty.readAllStandardOutput().isEmpty());
        // The message is checked because a non-zero exit alone could have some other cause.
        EXPECT_TRUE(empty.readAllStandardError().contains("no password"));
    }
}
