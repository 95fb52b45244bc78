// The pool that the forms of a load come from: forms of a scope are placed
// in its chunks, outlive it with any owner, are deleted one by one on any
// thread, and a chunk goes back to the system with its last form.

#include "items/formpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/textitem.h"

namespace {

// A form of a type aligned to 16.
class WideForm : public CSkvItem {
public:
    alignas(16) long double value = 1.5L;
};

// Aligned beyond what operator new gives: allocated apart.
class alignas(64) CacheLineForm : public CSkvItem {};

class FormPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_chunksBefore = FormPool::ChunkCount();
    }
    size_t NewChunks() const { return FormPool::ChunkCount() - m_chunksBefore; }
    size_t m_chunksBefore = 0;
};

}  // namespace

TEST_F(FormPoolTest, OnlyFormsOfAScopeOnItsThreadArePlaced) {
    auto before = std::make_unique<CLineItem>();
    EXPECT_FALSE(FormPool::Owns(before.get()));
    std::unique_ptr<CSkvItem> inner, afterInner, otherThread, overAligned;
    {
        const FormPool::Scope scope;
        {
            const FormPool::Scope nested;
            inner = std::make_unique<CText>();
        }
        // The nested scope's end does not close the outer one.
        afterInner = std::make_unique<CObjectCtl>();
        overAligned = std::make_unique<CacheLineForm>();
        std::thread([&] { otherThread = std::make_unique<CLineItem>(); }).join();
    }
    auto after = std::make_unique<CLineItem>();
    EXPECT_TRUE(FormPool::Owns(inner.get()));
    EXPECT_TRUE(FormPool::Owns(afterInner.get()));
    EXPECT_FALSE(FormPool::Owns(otherThread.get()));
    EXPECT_FALSE(FormPool::Owns(overAligned.get()));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(overAligned.get()) % 64, 0u);
    EXPECT_FALSE(FormPool::Owns(after.get()));
    EXPECT_EQ(NewChunks(), 1u);
    inner.reset();
    EXPECT_EQ(NewChunks(), 1u);
    afterInner.reset();
    EXPECT_EQ(NewChunks(), 0u);
}

TEST_F(FormPoolTest, ChunksGoWithTheirLastFormInAnyOrderOnAnyThread) {
    std::vector<std::unique_ptr<CSkvItem>> forms;
    {
        const FormPool::Scope scope;
        // Sizes that do not fill a chunk evenly, so that forms meet its end.
        for (int i = 0; i < 60000; ++i) {
            std::unique_ptr<CSkvItem> form;
            if (i % 3 == 0)
                form = std::make_unique<WideForm>();
            else if (i % 3 == 1)
                form = std::make_unique<CText>();
            else
                form = std::make_unique<CLineItem>();
            form->SetItemRect(CRect(i, i + 10, i + 5, i));
            forms.push_back(std::move(form));
        }
    }
    const size_t chunks = NewChunks();
    ASSERT_GE(chunks, 3u);
    for (size_t i = 0; i < forms.size(); ++i) {
        const CSkvItem& form = *forms[i];
        ASSERT_TRUE(FormPool::Owns(&form)) << i;
        const auto address = reinterpret_cast<std::uintptr_t>(&form);
        ASSERT_EQ(address % (i % 3 == 0 ? 16 : 8), 0u) << i;
        // Nothing overlaps: every form still holds what it was given.
        ASSERT_EQ(form.ItemRect(), CRect(int(i), int(i) + 10, int(i) + 5, int(i))) << i;
        if (i % 3 == 0) {
            ASSERT_EQ(static_cast<const WideForm&>(form).value, 1.5L) << i;
        }
    }

    std::shuffle(forms.begin(), forms.end(), std::mt19937(7));
    std::vector<std::unique_ptr<CSkvItem>> elsewhere(
        std::make_move_iterator(forms.begin() + forms.size() / 2),
        std::make_move_iterator(forms.end()));
    forms.resize(forms.size() / 2);
    std::thread other([&] { elsewhere.clear(); });
    while (!forms.empty()) forms.pop_back();
    other.join();
    EXPECT_EQ(NewChunks(), 0u);
}

TEST_F(FormPoolTest, AFormDeletedWhileItsScopeLivesDoesNotTakeTheChunk) {
    const FormPool::Scope scope;
    auto first = std::make_unique<CLineItem>();
    first.reset();
    EXPECT_EQ(NewChunks(), 1u);
    auto second = std::make_unique<CLineItem>();
    second->SetItemRect(CRect(1, 2, 3, 4));
    EXPECT_TRUE(FormPool::Owns(second.get()));
    EXPECT_EQ(second->ItemRect(), CRect(1, 2, 3, 4));
}

TEST_F(FormPoolTest, BlocksOfAnySizeStayInsideOneChunkAndAligned) {
    struct Block {
        unsigned char* p;
        size_t size;
    };
    std::vector<Block> blocks;
    void* large = nullptr;
    {
        const FormPool::Scope scope;
        large = FormPool::Allocate(size_t(1) << 20);
        const size_t sizes[] = {13, 16, 40, 4000};
        for (size_t i = 0; i < 6000; ++i) {
            const size_t size = sizes[i % 4];
            auto* p = static_cast<unsigned char*>(FormPool::Allocate(size));
            std::fill(p, p + size, static_cast<unsigned char>(i));
            blocks.push_back({p, size});
        }
    }
    EXPECT_FALSE(FormPool::Owns(large));
    EXPECT_GE(NewChunks(), 2u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto first = reinterpret_cast<std::uintptr_t>(blocks[i].p);
        const std::uintptr_t last = first + blocks[i].size - 1;
        ASSERT_TRUE(FormPool::Owns(blocks[i].p)) << i;
        ASSERT_EQ(first / FormPool::kChunkSize, last / FormPool::kChunkSize) << i;
        ASSERT_EQ(first % (blocks[i].size % 16 == 0 ? 16 : 8), 0u) << i;
        ASSERT_TRUE(std::all_of(blocks[i].p, blocks[i].p + blocks[i].size, [&](unsigned char b) {
            return b == static_cast<unsigned char>(i);
        })) << i;
    }
    for (const Block& b : blocks) FormPool::Deallocate(b.p);
    FormPool::Deallocate(large);
    FormPool::Deallocate(nullptr);
    EXPECT_EQ(NewChunks(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer a form of the pool is checked as one of operator new
// would be: the bytes after it, its memory after delete, a second delete,
// also once its chunk has gone.
TEST(FormPoolSanitizerTest, FaultsOnPooledFormsAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Placed {
        std::unique_ptr<CLineItem> keeper;  // holds the chunk
        CLineItem* form;
    };
    const auto placed = [] {
        const FormPool::Scope scope;
        auto keeper = std::make_unique<CLineItem>();
        auto* form = new CLineItem;
        EXPECT_TRUE(FormPool::Owns(form));
        return Placed{std::move(keeper), form};
    };
    EXPECT_DEATH(
        {
            Placed p = placed();
            *(reinterpret_cast<volatile char*>(p.form) + sizeof(CLineItem)) = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            Placed p = placed();
            delete p.form;
            (void)*reinterpret_cast<volatile char*>(p.form);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            Placed p = placed();
            delete p.form;
            delete p.form;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            Placed p = placed();
            delete p.form;
            p.keeper.reset();
            (void)*reinterpret_cast<volatile char*>(p.form);
        },
        "use-after-poison");
}

// Chunks that went are taken again once enough of them wait, so that a long
// run of loads (a fuzzer's) keeps its shadow memory bounded.
TEST(FormPoolSanitizerTest, ChunksThatWentAreTakenAgain) {
    std::set<std::uintptr_t> chunks;
    for (int i = 0; i < 64; ++i) {
        std::unique_ptr<CLineItem> form;
        {
            const FormPool::Scope scope;
            form = std::make_unique<CLineItem>();
        }
        ASSERT_TRUE(FormPool::Owns(form.get()));
        chunks.insert(reinterpret_cast<std::uintptr_t>(form.get()) & ~(FormPool::kChunkSize - 1));
    }
    EXPECT_LT(chunks.size(), 24u);
}
#endif
