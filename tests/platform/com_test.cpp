/*
 * Runs the COM layer through object lifetime, interface queries, class registration and event
 * connections. The test classes raise g_alive in their constructors and lower it in their
 * destructors, so a reference too many or too few shows up as a wrong count. CSource hands out a
 * connection point that is one of its own members; sinks are advised on that point, and Raise then
 * calls OnEvent on them. A connected sink is kept alive by the point, and a held point keeps its
 * source alive, so the order in which pointers are reset decides when the count drops.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com/classregistry.h"
#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"

namespace {

// Atomic because the threaded test creates and destroys sinks on two threads at once.
std::atomic<int> g_alive{0};

class IFoo : public IUnknown {
public:
    // The id is parsed on the first call and then reused. The language initialises a local static
    // once even when threads race for it, and no other file's static initialisation order matters.
    static const IID& Iid() {
        static const IID id = MakeGuid("{6A1E0F52-3C1B-4F0B-9E0E-1F6B2C1A0001}");
        return id;
    }
    virtual int Foo() = 0;
};

class IBar : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{6A1E0F52-3C1B-4F0B-9E0E-1F6B2C1A0002}");
        return id;
    }
    virtual int Bar() = 0;
};

class IEvents : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{6A1E0F52-3C1B-4F0B-9E0E-1F6B2C1A0003}");
        return id;
    }
    virtual HRESULT OnEvent(int value) = 0;
};

const CLSID kThingClass = MakeGuid("{6A1E0F52-3C1B-4F0B-9E0E-1F6B2C1A00C1}");

// Both interfaces derive from IUnknown without virtual inheritance, so one CThing contains two
// IUnknown subobjects at different addresses. That makes it a real test of object identity, and a
// plain conversion from CThing to IUnknown would be ambiguous.
class CThing : public ComObject<IFoo, IBar> {
public:
    CThing() { ++g_alive; }
    ~CThing() override { --g_alive; }
    int Foo() override { return 1; }
    int Bar() override { return 2; }
};

// Raises IEvents through its connection point.
class CSource : public ComObject<IConnectionPointContainer> {
public:
    CSource() { ++g_alive; }
    ~CSource() override { --g_alive; }
    // Clears the output before looking at the id, so a refused caller is left with null and not
    // with a stale pointer. On success the caller owns one reference and has to release it.
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IEvents::Iid()) return CONNECT_E_NOCONNECTION;
        // The reference is taken before the pointer leaves the method, because the caller's smart
        // pointer will release it later. Without this, that release would drop a reference
        // belonging to someone else.
        m_point.AddRef();
        *out = &m_point;
        return S_OK;
    }
    // Fire runs the callable with each connected sink. The result of OnEvent is dropped, so a
    // sink's failure code does not reach the caller of Raise.
    void Raise(int value) {
        m_point.Fire([value](IEvents& sink) { sink.OnEvent(value); });
    }
    size_t Connections() const { return m_point.ConnectionCount(); }

private:
    // The point is a member and dies with the source, which is why a reference to the point has to
    // keep the whole source alive. It receives the source as its container and returns it from
    // GetConnectionPointContainer.
    CConnectionPoint<IEvents> m_point{*this};
};

class CSink : public ComObject<IEvents> {
public:
    CSink() { ++g_alive; }
    ~CSink() override { --g_alive; }
    // The counters are atomic so that a test can poll them while another thread fires; the vector
    // needs the mutex. The call is counted before its thread id is stored, so a thread that sees
    // Calls() go up may still find the list one entry short. Join the firing thread before relying
    // on the list.
    HRESULT OnEvent(int value) override {
        m_calls.fetch_add(1);
        m_last.store(value);
        std::lock_guard lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
        return S_OK;
    }
    int Calls() const { return m_calls.load(); }
    int Last() const { return m_last.load(); }
    // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::atomic<int> m_calls{0};
    std::atomic<int> m_last{0};
    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
};

// Put() passes the empty pointer's slot as the output, so the reference added by
// FindConnectionPoint ends up owned by the returned ComPtr. The check is an EXPECT because a fatal
// gtest assertion cannot be used in a function that returns a value.
ComPtr<IConnectionPoint> PointOf(const ComPtr<CSource>& source) {
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(source->FindConnectionPoint(IEvents::Iid(), point.Put()), S_OK);
    return point;
}

class ComTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, when its local pointers have already released their
    // objects. A count above zero therefore means a reference that nobody gave back.
    void TearDown() override { EXPECT_EQ(g_alive.load(), 0) << "an object leaked"; }
};

TEST_F(ComTest, LastReleaseFreesTheObject) {
    {
        ComPtr<CThing> a = MakeCom<CThing>();
        EXPECT_EQ(g_alive.load(), 1);
        ComPtr<CThing> b = a;             // shares
        ComPtr<CThing> c = std::move(b);  // moves, no new reference
        EXPECT_FALSE(b);
        EXPECT_EQ(a->AddRef(), 3u);  // a, c and this one
        // Balances the manual AddRef above. Without it the count could not reach zero and the
        // object would outlive the block.
        EXPECT_EQ(a->Release(), 2u);
        a.Reset();
        EXPECT_EQ(g_alive.load(), 1);  // c still holds it
        ComPtr<IFoo> foo = c;          // converts to a base interface
        c = nullptr;
        EXPECT_EQ(g_alive.load(), 1);
        IFoo* raw = foo.Detach();  // the reference moves to raw
        EXPECT_FALSE(foo);
        EXPECT_EQ(g_alive.load(), 1);
        // Adopt takes over the reference that Detach left in raw and adds none. An extra AddRef
        // here would keep the object alive past the block and fail the check after it.
        ComPtr<IFoo> back = ComPtr<IFoo>::Adopt(raw);
        EXPECT_EQ(back->Foo(), 1);
    }
    EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(ComTest, QueryInterfaceByInterfaceId) {
    ComPtr<CThing> thing = MakeCom<CThing>();
    ComPtr<IFoo> foo = thing;
    // IFoo and IBar are unrelated types, so no static conversion leads from one to the other; the
    // object itself has to be asked at run time.
    ComPtr<IBar> bar = foo.As<IBar>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Bar(), 2);
    // One identity whichever interface is asked.
    EXPECT_EQ(foo.As<IUnknown>(), bar.As<IUnknown>());
    EXPECT_TRUE(IsSameObject(foo.Get(), bar.Get()));
    // The temporary object lives until the end of the full expression, so its raw pointer stays
    // valid throughout the comparison.
    EXPECT_FALSE(IsSameObject(foo.Get(), MakeCom<CThing>().Get()));

    // Starts as a non-null value so that the check below proves the failed query wrote null, and
    // did not just leave the variable alone.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(foo->QueryInterface(IEvents::Iid(), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(foo->QueryInterface(IFoo::Iid(), nullptr), E_POINTER);
    EXPECT_FALSE(foo.As<IEvents>());
    ComPtr<IEvents> events;
    EXPECT_EQ(foo.As(&events), E_NOINTERFACE);

    // Every successful query hands out one reference.
    foo.Reset();
    bar.Reset();
    // The pointers returned by the queries above were temporaries or have been reset, so thing
    // holds the last reference.
    EXPECT_EQ(g_alive.load(), 1);
    thing.Reset();
    EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(ComTest, ClassRegistryCreatesRegisteredClasses) {
    ClassRegistry registry;
    ComPtr<IFoo> foo;
    EXPECT_EQ(registry.CreateInstance(kThingClass, &foo), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(foo);
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(registry.CreateInstance(kThingClass, IFoo::Iid(), &raw), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(registry.CreateInstance(kThingClass, IFoo::Iid(), nullptr), E_POINTER);

    // An empty factory is refused and does not occupy the id, since the registration on the next
    // line still succeeds. A second registration of the same id is refused as well.
    EXPECT_FALSE(registry.Register(kThingClass, ClassFactory{}));
    ASSERT_TRUE(registry.Register(kThingClass, ClassRegistry::FactoryOf<CThing>()));
    EXPECT_FALSE(registry.Register(kThingClass, ClassRegistry::FactoryOf<CThing>()));
    EXPECT_TRUE(registry.IsRegistered(kThingClass));

    ASSERT_EQ(registry.CreateInstance(kThingClass, &foo), S_OK);
    EXPECT_EQ(foo->Foo(), 1);
    ComPtr<IFoo> second;
    ASSERT_EQ(registry.CreateInstance(kThingClass, &second), S_OK);
    EXPECT_FALSE(IsSameObject(foo.Get(), second.Get()));  // a new object each time

    // An interface the class lacks: refused, and the object made for the
    // question is gone again.
    ComPtr<IEvents> events;
    EXPECT_EQ(registry.CreateInstance(kThingClass, &events), E_NOINTERFACE);
    EXPECT_FALSE(events);
    // The two are foo and second; a third would be the object created for the refused request.
    EXPECT_EQ(g_alive.load(), 2);

    EXPECT_TRUE(registry.Unregister(kThingClass));
    EXPECT_FALSE(registry.Unregister(kThingClass));
    EXPECT_EQ(registry.CreateInstance(kThingClass, &events), REGDB_E_CLASSNOTREG);
}

TEST_F(ComTest, AdviseFireUnadvise) {
    ComPtr<CSource> source = MakeCom<CSource>();
    ComPtr<IConnectionPoint> point = PointOf(source);
    ASSERT_TRUE(point);
    IID iid;
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, IEvents::Iid());
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(point->GetConnectionPointContainer(container.Put()), S_OK);
    EXPECT_TRUE(
        IsSameObject(container.Get(), static_cast<IConnectionPointContainer*>(source.Get())));
    ComPtr<IConnectionPoint> none;
    EXPECT_EQ(source->FindConnectionPoint(IFoo::Iid(), none.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(none);

    // A sink must answer the event interface.
    uint32_t cookie = 99;
    // The cookie starts at 99 so that the zero expected below must have been written by the
    // refused Advise.
    ComPtr<CThing> notASink = MakeCom<CThing>();
    // The cast picks one of the two IUnknown bases of CThing. The object is valid but does not
    // implement IEvents, which gives a different error from a null sink.
    EXPECT_EQ(point->Advise(static_cast<IFoo*>(notASink.Get()), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);

    ComPtr<CSink> first = MakeCom<CSink>();
    ComPtr<CSink> second = MakeCom<CSink>();
    uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(point->Advise(first->Identity(), &c1), S_OK);
    ASSERT_EQ(point->Advise(second->Identity(), &c2), S_OK);
    // Cookies are non-zero, so 0 can stand for no connection, as it does after the refusal above.
    EXPECT_NE(c1, 0u);
    EXPECT_NE(c2, 0u);
    EXPECT_NE(c1, c2);

    source->Raise(7);
    EXPECT_EQ(first->Calls(), 1);
    EXPECT_EQ(second->Last(), 7);

    EXPECT_EQ(point->Unadvise(c1), S_OK);
    EXPECT_EQ(point->Unadvise(c1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    source->Raise(8);
    EXPECT_EQ(first->Calls(), 1);
    // The second sink got events 7 and 8, while the first stayed at one call because it was
    // unadvised in between.
    EXPECT_EQ(second->Calls(), 2);

    // The point held the sink: once unadvised, our reference is the last.
    first.Reset();
    EXPECT_EQ(g_alive.load(), 3);  // source, the thing and the second sink
    // The point shares the source's count: the source lives while the point
    // is held, and frees the sinks still advised when it goes.
    source.Reset();
    container.Reset();
    EXPECT_EQ(g_alive.load(), 3);
    point.Reset();
    EXPECT_EQ(g_alive.load(), 2);  // the thing and the second sink, now ours alone
    second.Reset();
    EXPECT_EQ(g_alive.load(), 1);
}

// A sink that unadvises itself from within the event: the list is not
// locked during the call, so this must neither deadlock nor skip others.
class CSelfRemovingSink : public ComObject<IEvents> {
public:
    // Once advised, this sink holds the point and the point holds the sink. That cycle keeps both
    // alive, and the source with them, until OnEvent gives up m_point.
    explicit CSelfRemovingSink(ComPtr<IConnectionPoint> point) : m_point(std::move(point)) {
        ++g_alive;
    }
    ~CSelfRemovingSink() override { --g_alive; }
    // The cookie exists only after Advise, which already needs the sink, so it cannot be a
    // constructor argument. Set it before the first event, or OnEvent would unadvise with 0.
    void SetCookie(uint32_t cookie) { m_cookie = cookie; }
    HRESULT OnEvent(int) override {
        ++m_calls;
        // Moving the pointer into a local keeps the point alive until Unadvise has returned. It
        // also leaves m_point empty, so a further event would be counted but would not unadvise
        // again.
        ComPtr<IConnectionPoint> point = std::move(m_point);  // breaks the cycle
        if (point) point->Unadvise(m_cookie);
        return S_OK;
    }
    int m_calls = 0;

private:
    ComPtr<IConnectionPoint> m_point;
    uint32_t m_cookie = 0;
};

TEST_F(ComTest, SinkMayUnadviseDuringTheEvent) {
    ComPtr<CSource> source = MakeCom<CSource>();
    ComPtr<IConnectionPoint> point = PointOf(source);
    ComPtr<CSelfRemovingSink> leaving = MakeCom<CSelfRemovingSink>(point);
    ComPtr<CSink> staying = MakeCom<CSink>();
    uint32_t cookie = 0, other = 0;
    ASSERT_EQ(point->Advise(leaving->Identity(), &cookie), S_OK);
    leaving->SetCookie(cookie);
    ASSERT_EQ(point->Advise(staying->Identity(), &other), S_OK);
    // The first event reaches both sinks although one leaves during it; the second reaches the
    // remaining one. That gives the 1 and 2 calls expected below.
    source->Raise(1);
    source->Raise(2);
    EXPECT_EQ(leaving->m_calls, 1);
    EXPECT_EQ(staying->Calls(), 2);
    EXPECT_EQ(source->Connections(), 1u);
}

TEST_F(ComTest, FireFromAnotherThreadWhileSinksComeAndGo) {
    ComPtr<CSource> source = MakeCom<CSource>();
    ComPtr<IConnectionPoint> point = PointOf(source);
    ComPtr<CSink> steady = MakeCom<CSink>();
    uint32_t steadyCookie = 0;
    ASSERT_EQ(point->Advise(steady->Identity(), &steadyCookie), S_OK);

    std::atomic<bool> stop{false};
    std::thread::id firingThread;
    std::thread firing([&] {
        while (!stop.load()) source->Raise(1);
    });
    // Taken before the join, because a joined std::thread reports an empty id.
    firingThread = firing.get_id();

    // Advise and unadvise short-lived sinks meanwhile, from two threads.
    auto churn = [&] {
        // Two threads run this loop, so 600 sinks come and go while events are fired. The yield
        // gives the firing thread a chance to find the sink connected.
        for (int i = 0; i < 300; ++i) {
            ComPtr<CSink> sink = MakeCom<CSink>();
            uint32_t cookie = 0;
            ASSERT_EQ(point->Advise(sink->Identity(), &cookie), S_OK);
            std::this_thread::yield();
            ASSERT_EQ(point->Unadvise(cookie), S_OK);
        }
    };
    std::thread other(churn);
    churn();
    other.join();
    // Let the steady sink be called at least once before stopping.
    while (steady->Calls() == 0) std::this_thread::yield();
    stop.store(true);
    firing.join();

    // The short-lived sinks have all been unadvised, which leaves the steady one.
    EXPECT_EQ(source->Connections(), 1u);
    // Sinks are called directly on the thread that fires, not on the thread that advised them. The
    // firing thread has been joined, so the list no longer grows.
    for (std::thread::id id : steady->Threads()) EXPECT_EQ(id, firingThread);
    EXPECT_NE(firingThread, std::this_thread::get_id());
}

}  // namespace
