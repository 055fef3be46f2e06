// Liquid particles through their built-ins: buffers checked byte for byte against
// Python's struct, counts after region deletes against shapely's point-in-shape
// count, group ids and the table's growth, flags by index and by category, group
// properties, the system's parameters and the no-world messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "physics/physics_support.h"

namespace {

#include "data/physics/particle_cases.inc"

// Each test gets a fresh world with no gravity, calls the built-ins by name as a program would,
// and then checks either what they return or the state of the world behind World(). Particles
// therefore move only if a test steps a world, and two of the tests do.
class Particles : public PhysicsRoom {
protected:
    // The base setup comes first because the world is made inside what it prepares. The scale
    // 0.125 is a power of two, so room values such as 100 become 12.5 in the solver and back with
    // no rounding, which the exact comparisons below depend on.
    void SetUp() override
    {
        PhysicsRoom::SetUp();
        MakeWorld(0.125f, 60, 0.0f, 0.0f);        // metres per room unit, exact in binary
    }
    // Reads the number straight out of the returned value, so it suits only built-ins that answer
    // with a real, or calls whose result is ignored.
    double Num(const char* name, const std::vector<QFRValue>& args) { return Call(name, args).val; }
    // Arguments are passed by position, so this order has to stay in step with the built-in's own
    // order.
    void Create(const ParticleSpec& p)
    {
        Num("physics_particle_create", {R(p.flags), R(p.x), R(p.y), R(p.xv), R(p.yv), R(p.colour), R(p.alpha),
                                        R(p.category)});
    }
    // The buffer's bytes after the call, and whether its position stayed.
    std::vector<uint8_t> Dump(const std::function<void(QFRValue)>& call, bool* kept)
    {
        // A new buffer for every call, so bytes from an earlier dump can't pass for this call's
        // output. The tests for untouched bytes count on it starting as zeros.
        const int index = CreateBuffer(256, eBuffer_Format_Fixed, 1);
        IBuffer* b = GetIBuffer(index);
        // Starting at 4 instead of 0 shows that the data lands at the buffer's current position.
        // It also makes "position kept" a real check, since a position reset to 0 would fail.
        b->Seek(eBuffer_Start, 4);
        call(V(BufferHandle(index)));
        *kept = b->m_Tell == 4;
        // Copied out before the buffer is freed, because m_pData belongs to the buffer. The copy
        // starts where the writing started and is always 252 bytes long, so data longer than that
        // can't be checked here.
        std::vector<uint8_t> bytes(b->m_pData + 4, b->m_pData + 256);
        FreeIBuffer(index);
        return bytes;
    }
};

TEST_F(Particles, DataGoesIntoBuffersAsStructPacksIt)
{
    // The creation order matters: the expected bytes list the particles by index, and index 1 is
    // picked out on its own further down.
    for (const ParticleSpec& p : kParticles) Create(p);
    EXPECT_EQ(Num("physics_particle_count", {}), 3);
    struct Case {
        unsigned flags;
        const unsigned char* want;
        size_t size;
    };
    // 2 asks for a single field, while 31 = 1 + 2 + 4 + 8 + 16 asks for five at once, which also
    // pins down the order in which the fields are laid out.
    for (const Case& c : {Case{2, kDataFlags2, sizeof kDataFlags2}, Case{31, kDataFlags31, sizeof kDataFlags31}}) {
        SCOPED_TRACE(c.flags);
        bool kept = false;
        const std::vector<uint8_t> bytes =
            Dump([&](QFRValue buffer) { Num("physics_particle_get_data", {buffer, R(c.flags)}); }, &kept);
        EXPECT_TRUE(kept) << "the position is put back";
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(c.size)),
                  std::vector<uint8_t>(c.want, c.want + c.size));
        // This reads one byte past the expected data, so a case's size has to stay below the 252
        // bytes that Dump returns.
        EXPECT_EQ(bytes[c.size], 0) << "nothing past the data";
    }
    // 24 bytes for 3 particles is 8 bytes each. The slice just below relies on it: the particle at
    // index 1 occupies bytes 8 to 15.
    EXPECT_EQ(sizeof kDataFlags2, 24u);
    // One particle: the second; an index equal to the count writes nothing.
    bool kept = false;
    // Arguments are index, buffer, flags. The particle's data begins at the buffer's position, not
    // at an offset of index times 8.
    std::vector<uint8_t> one = Dump([&](QFRValue b) { Num("physics_particle_get_data_particle", {R(1), b, R(2)}); }, &kept);
    EXPECT_EQ(std::vector<uint8_t>(one.begin(), one.begin() + 8), std::vector<uint8_t>(kDataFlags2 + 8, kDataFlags2 + 16));
    std::vector<uint8_t> none = Dump([&](QFRValue b) { Num("physics_particle_get_data_particle", {R(3), b, R(2)}); }, &kept);
    // Index 3 with 3 particles is the first one out of range. All 252 bytes stay zero, so nothing
    // was written, not even a blank record.
    EXPECT_EQ(none, std::vector<uint8_t>(252, 0));
    const std::string report = errors.During([&] { Num("physics_particle_get_data", {R(999), R(2)}); });
    EXPECT_NE(report, "") << "no such buffer";
    // A slot of the table with no buffer: the particle built-ins' own text, naming no index.
    const int gone = CreateBuffer(16, eBuffer_Format_Fixed, 1);
    // Freeing at once leaves an index that was valid a moment ago, a different case from 999,
    // which was never handed out in this test.
    FreeIBuffer(gone);
    const std::string freed = errors.During([&] { Num("physics_particle_get_data", {V(BufferHandle(gone)), R(2)}); });
    EXPECT_NE(freed.find("Illegal Buffer Index"), std::string::npos) << freed;
    // The shorter text was found just above. This makes sure that it is not followed by the index,
    // which would mean that another message was used.
    EXPECT_EQ(freed.find("Illegal Buffer Index " + std::to_string(gone)), std::string::npos) << freed;
    // An alpha outside 0 to 1 is held there before it becomes the colour's top byte.
    for (const auto& [alpha, top] : {std::pair{2.0, 255}, std::pair{-1.0, 0}, std::pair{0.5, 127}}) {
        // The create call returns the new particle's index, which is what the dump on the next
        // line needs.
        const int index = int(Num("physics_particle_create", {R(0), R(5), R(5), R(0), R(0), R(0x0000FF), R(alpha), R(0)}));
        std::vector<uint8_t> word = Dump([&](QFRValue b) { Num("physics_particle_get_data_particle", {R(index), b, R(8)}); }, &kept);
        // Flag 8 yields one four-byte colour word, lowest byte first, so byte 3 is the top byte.
        EXPECT_EQ(int(word[3]), top) << alpha;
        // The colour went in as 0x0000FF, with red in the lowest byte, and comes out with red in
        // byte 2: red and blue trade places on the way. Red is still 0xFF at alpha 0, so the
        // colour is not multiplied by alpha.
        EXPECT_EQ(int(word[2]), 0xFF) << "red";
    }
}

TEST_F(Particles, RegionDeletesLeaveWhatShapelyCounts)
{
    // A 20 by 20 grid with 10 units between neighbours, from (3, 4) to (193, 194).
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i)
            Num("physics_particle_create", {R(0), R(10 * i + 3), R(10 * j + 4), R(0), R(0), R(0), R(1), R(0)});
    ASSERT_EQ(Num("physics_particle_count", {}), 400);
    // Nothing is created again between regions, so the deletes add up: each expected count is what
    // remains after that region and all those before it. Reordering, adding or removing a case
    // changes the counts that follow.
    for (const RegionCase& c : kRegions) {
        const std::string kind = c.kind;
        SCOPED_TRACE(kind);
        if (kind == "circle") {
            Num("physics_particle_delete_region_circle", {R(c.args[0]), R(c.args[1]), R(c.args[2])});
        } else if (kind == "box") {
            Num("physics_particle_delete_region_box", {R(c.args[0]), R(c.args[1]), R(c.args[2]), R(c.args[3])});
        } else {
            // The list is put into the table by hand, so the test owns it and has to delete it.
            // The slot is set back to null afterwards so that the table keeps no pointer to freed
            // memory.
            const int list = thelists.FindFree();
            thelists.m_slots[list] = new CDS_List();
            // The polygon's corners go in as a flat run x0, y0, x1, y1 and so on, the form in
            // which the built-in reads them.
            for (double a : c.args) {
                RValue v;
                SetReal(&v, a);
                thelists.m_slots[list]->Add(&v);
            }
            Num("physics_particle_delete_region_poly", {R(list)});
            delete thelists.m_slots[list];
            thelists.m_slots[list] = nullptr;
        }
        // Read with no world step in between, so the deletes must take effect within the call
        // itself.
        EXPECT_EQ(Num("physics_particle_count", {}), c.left);
    }
    // A list that holds no pairs is refused; a missing list is reported.
    const int list = thelists.FindFree();
    thelists.m_slots[list] = new CDS_List();
    RValue v;
    SetReal(&v, 1);
    // One value is half a pair, the smallest list with an odd length.
    thelists.m_slots[list]->Add(&v);
    EXPECT_NE(errors.During([&] { Num("physics_particle_delete_region_poly", {R(list)}); }).find("x, y pairs"),
              std::string::npos);
    delete thelists.m_slots[list];
    thelists.m_slots[list] = nullptr;
    // The same index as before, but its slot is now null, so this takes the missing-list path.
    EXPECT_NE(errors.During([&] { Num("physics_particle_delete_region_poly", {R(list)}); })
                  .find("Data structure with index does not exist."),
              std::string::npos);
}

TEST_F(Particles, GroupIdsFillTheTableAsItGrows)
{
    // Only the angle varies between groups. All are placed at (100, 100), and the final 7 is the
    // category that is read back from a group's data further down.
    auto begin = [&](double angle) {
        Num("physics_particle_group_begin", {R(0), R(0), R(100), R(100), R(angle), R(0), R(0), R(0), R(0xFFFFFF),
                                             R(1), R(1), R(7)});
    };
    Num("physics_particle_set_radius", {R(4)});
    EXPECT_EQ(Num("physics_particle_get_radius", {}), 4);
    begin(30);
    Num("physics_particle_group_circle", {R(20)});
    EXPECT_EQ(Num("physics_particle_group_end", {}), 0);
    // The table grows in jumps: id 0 makes it 1 slot, id 1 makes it 3, id 2 fits into the last of
    // those, and id 3 makes it 6.
    EXPECT_EQ(World()->GroupSlots(), 1);
    begin(0);
    Num("physics_particle_group_box", {R(0), R(0)});   // half extents of one room unit
    EXPECT_EQ(Num("physics_particle_group_end", {}), 1);
    EXPECT_EQ(World()->GroupSlots(), 3);
    begin(0);
    // No shape call comes between this begin and end, so the one-unit box is used again and group
    // 2 also holds one particle. The delete of group 2 below counts on that.
    EXPECT_EQ(Num("physics_particle_group_end", {}), 2) << "the shape stays for the next group";
    begin(0);
    Num("physics_particle_group_polygon", {});
    // Steps of 2.1 radians are about 120 degrees, so the three points form a nearly even triangle
    // with corners 30 units from the group's origin.
    for (double p : {0.0, 1.0, 2.0}) Num("physics_particle_group_add_point", {R(30 * std::cos(p * 2.1)), R(30 * std::sin(p * 2.1))});
    EXPECT_EQ(Num("physics_particle_group_end", {}), 3);
    EXPECT_EQ(World()->GroupSlots(), 6);

    EXPECT_EQ(Num("physics_particle_group_get_angle", {R(0)}), -30) << "begun at 30, read back negated";
    EXPECT_NEAR(Num("physics_particle_group_get_x", {R(0)}), 100, 1e-4);
    // How many particles fit depends on the solver's spacing, so the number is read once and later
    // checks are made relative to it.
    const int inCircle = int(Num("physics_particle_group_count", {R(0)}));
    EXPECT_GT(inCircle, 3);
    EXPECT_NEAR(Num("physics_particle_group_get_centre_x", {R(0)}), 100, 0.5);
    EXPECT_NEAR(Num("physics_particle_group_get_mass", {R(0)}), inCircle * World()->Particles().ParticleMass(), 1e-4);
    EXPECT_EQ(Num("physics_particle_group_count", {R(1)}), 1) << "a 2 x 2 box holds one particle";
    // The world's own getters by name answer as the built-ins do, 0 for no group.
    const CPhysicsWorld& w = *World();
    // Each row ties a member function to the built-in that should give the same answer, so a new
    // getter needs only a new row.
    const struct {
        float (CPhysicsWorld::*get)(int) const;
        const char* builtin;
    } getters[] = {{&CPhysicsWorld::GetParticleGroupMass, "physics_particle_group_get_mass"},
                   {&CPhysicsWorld::GetParticleGroupInertia, "physics_particle_group_get_inertia"},
                   {&CPhysicsWorld::GetParticleGroupCentreX, "physics_particle_group_get_centre_x"},
                   {&CPhysicsWorld::GetParticleGroupCentreY, "physics_particle_group_get_centre_y"},
                   {&CPhysicsWorld::GetParticleGroupVelocityX, "physics_particle_group_get_vel_x"},
                   {&CPhysicsWorld::GetParticleGroupVelocityY, "physics_particle_group_get_vel_y"},
                   {&CPhysicsWorld::GetParticleGroupX, "physics_particle_group_get_x"},
                   {&CPhysicsWorld::GetParticleGroupY, "physics_particle_group_get_y"},
                   {&CPhysicsWorld::GetParticleGroupOmega, "physics_particle_group_get_ang_vel"},
                   {&CPhysicsWorld::GetParticleGroupAngle, "physics_particle_group_get_angle"}};
    for (const auto& g : getters) {
        EXPECT_FLOAT_EQ((w.*g.get)(0), float(Num(g.builtin, {R(0)}))) << g.builtin;
        // 40 lies beyond the table's 6 slots, so the getters have to check the range before they
        // look up a group.
        EXPECT_EQ((w.*g.get)(40), 0.0f) << g.builtin;
    }
    EXPECT_NEAR(w.GetParticleGroupAngle(0), -30, 1e-4);

    Num("physics_particle_group_join", {R(0), R(1)});
    // The first group takes in the second one's single particle and keeps its id. The second id is
    // left with no group, hence the count of 0.
    EXPECT_EQ(Num("physics_particle_group_count", {R(0)}), inCircle + 1);
    EXPECT_EQ(Num("physics_particle_group_count", {R(1)}), 0);
    begin(0);
    Num("physics_particle_group_circle", {R(10)});
    // Slots 1, 4 and 5 are free at this point and the new group gets 1, so the first free slot is
    // taken before later ones.
    EXPECT_EQ(Num("physics_particle_group_end", {}), 1) << "the joined group's slot is free again";

    // Group data are its own particles.
    bool kept = false;
    // Counted after the new circle group was made, so the only change measured is the delete of
    // group 2 and its one particle.
    const int total = int(Num("physics_particle_count", {}));
    Num("physics_particle_group_delete", {R(2)});
    EXPECT_EQ(Num("physics_particle_count", {}), total - 1);
    std::vector<uint8_t> cat = Dump([&](QFRValue b) { Num("physics_particle_group_get_data", {R(3), b, R(16)}); }, &kept);
    int32_t first = 0;
    // Flag 16 gives the category as a four-byte integer. It is copied out because a byte vector
    // should not be read through an integer pointer.
    std::memcpy(&first, cat.data(), 4);
    EXPECT_EQ(first, 7) << "the group's category";
    Num("physics_particle_set_group_flags", {R(3), R(2)});
    EXPECT_EQ(Num("physics_particle_get_group_flags", {R(3)}), 2);
    // Slot 5 is inside the table but empty, unlike index 40 above, which is past its end.
    EXPECT_EQ(Num("physics_particle_get_group_flags", {R(5)}), 0) << "no group there";

    // A polygon of two points holds no group: reported, no id.
    begin(0);
    // Choosing a polygon again starts with no points. If the triangle's three were still there,
    // these two would make five and the group would be valid.
    Num("physics_particle_group_polygon", {});
    Num("physics_particle_group_add_point", {R(0), R(0)});
    Num("physics_particle_group_add_point", {R(10), R(0)});
    EXPECT_NE(errors.During([&] { Num("physics_particle_group_end", {}); }), "");
    // The 33rd point is ignored.
    Num("physics_particle_group_polygon", {});
    for (int i = 0; i < 40; ++i) Num("physics_particle_group_add_point", {R(i), R(i * i)});
    // 40 points are offered and 32 are kept.
    EXPECT_EQ(World()->GroupDef().shape.points.size(), 32u);
}

// Numbers the solver cannot carry are refused with a report before they reach it; a
// group joined into itself stays; a fill needs particles of some size.
TEST_F(Particles, RefusalsLeaveTheWorldWhole)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) Num("physics_particle_create", {R(0), R(i * 20), R(0), R(0), R(0), R(0), R(1), R(0)});
    Num("physics_particle_group_begin", {R(0), R(0), R(100), R(100), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(0)});
    // A polygon with no points is left pending on purpose: a refused circle or box that still
    // replaced the shape, or a refused point that was still added, would show up in the checks
    // after the loop.
    Num("physics_particle_group_polygon", {});
    const std::string refused = " A position, size or velocity that is not a finite number was refused";
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
    };
    // Both NaN and infinity appear, and in different argument positions, since a check on the
    // first coordinate alone would let a bad velocity or size through.
    const std::vector<Case> cases = {
        {"physics_particle_create", {R(0), R(nan), R(0), R(0), R(0), R(0), R(1), R(0)}},
        {"physics_particle_create", {R(0), R(0), R(0), R(inf), R(0), R(0), R(1), R(0)}},
        {"physics_particle_delete_region_circle", {R(0), R(0), R(nan)}},
        {"physics_particle_delete_region_box", {R(0), R(0), R(nan), R(10)}},
        {"physics_particle_group_begin", {R(0), R(0), R(nan), R(0), R(0), R(0), R(0), R(0), R(0), R(1), R(1), R(0)}},
        {"physics_particle_group_circle", {R(inf)}},
        {"physics_particle_group_box", {R(inf), R(1)}},
        {"physics_particle_group_add_point", {R(nan), R(0)}},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Num(c.name, c.args); });
        // The built-in's own name is part of the expected text, so a report raised under another
        // name fails.
        EXPECT_NE(report.find(std::string(c.name) + "()" + refused), std::string::npos) << c.name << ": " << report;
        EXPECT_EQ(Num("physics_particle_count", {}), 4) << c.name;
    }
    EXPECT_EQ(World()->GroupDef().shape.kind, CPhysicsParticleShape::Polygon) << "no circle or box replaced the shape";
    EXPECT_EQ(World()->GroupDef().shape.points.size(), 0u) << "no point was added";
    // The begin call with x = NaN must be refused before it changes anything: x is still 100 *
    // 0.125 = 12.5 from the valid begin.
    EXPECT_EQ(World()->GroupDef().position.x, 100 * 0.125f) << "the definition kept its place";

    // A group joined into itself keeps its id and its particles.
    Num("physics_particle_set_radius", {R(4)});
    Num("physics_particle_group_circle", {R(20)});
    // This uses the definition from the begin call near the top of the test. Ending a group does
    // not clear it, so the later end calls need no new begin.
    ASSERT_EQ(Num("physics_particle_group_end", {}), 0);
    const double members = Num("physics_particle_group_count", {R(0)});
    ASSERT_GT(members, 0);
    Num("physics_particle_group_join", {R(0), R(0)});
    EXPECT_EQ(Num("physics_particle_group_count", {R(0)}), members);
    // Had the self-join released slot 0, this group would have been given id 0 instead of 1.
    EXPECT_EQ(Num("physics_particle_group_end", {}), 1) << "slot 0 is still taken";

    // The radius and the maximum read back as set, below 0 too; no group fills with
    // particles of no size, and nothing else is refused for it.
    for (double radius : {-2.0, 0.0}) {
        // Both values are accepted by the setter and refused only when a group is filled, so the
        // check belongs to the end call and not to the setter.
        SCOPED_TRACE(radius);
        Num("physics_particle_set_radius", {R(radius)});
        EXPECT_EQ(Num("physics_particle_get_radius", {}), radius);
        const double particles = Num("physics_particle_count", {});
        const std::string report = errors.During([&] { Num("physics_particle_group_end", {}); });
        EXPECT_NE(report.find("physics_particle_group_end() The particle radius must be above 0 to fill a group"),
                  std::string::npos)
            << report;
        EXPECT_EQ(Num("physics_particle_group_count", {R(2)}), 0) << "no group made";
        EXPECT_EQ(Num("physics_particle_count", {}), particles);
        World()->Update(60, false);               // particles of no size still step
        // A size of zero can lead to a division by zero in a solver, which would show here as NaN
        // or infinite positions.
        for (const b2Vec2& p : World()->Particles().m_positions) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    Num("physics_particle_set_max_count", {R(-3)});
    EXPECT_EQ(Num("physics_particle_get_max_count", {}), -3);
    const double before = Num("physics_particle_count", {});
    Num("physics_particle_create", {R(0), R(5), R(5), R(0), R(0), R(0), R(1), R(0)});
    // The particle is added even with the radius at 0, so a single create does not need a size,
    // unlike filling a group.
    EXPECT_EQ(Num("physics_particle_count", {}), before + 1) << "no limit below 0";
}

TEST_F(Particles, FlagsByIndexAndByCategory)
{
    for (int i = 0; i < 6; ++i)
        Num("physics_particle_create", {R(0), R(i * 20), R(0), R(0), R(0), R(0), R(1), R(i % 2 == 0 ? 5 : 9)});
    // Even indices were given category 5 and odd ones 9, so this call reaches particles 0, 2 and
    // 4.
    Num("physics_particle_set_category_flags", {R(5), R(64)});
    Num("physics_particle_set_flags", {R(1), R(8)});
    Num("physics_particle_set_flags", {R(6), R(8)});   // out of range: nothing
    // A reference to the solver's own array, so the second comparison sees the later change
    // without fetching it again.
    const auto& flags = World()->Particles().m_flags;
    EXPECT_EQ(flags, (std::vector<uint32_t>{64, 8, 64, 0, 64, 0}));
    Num("physics_particle_set_category_flags", {R(0), R(1)});
    // Category 0 reaches all six particles although none was created with it. The result is 1 and
    // not 65 or 9, so flags are replaced, not combined with the old ones.
    EXPECT_EQ(flags, (std::vector<uint32_t>(6, 1)));
    Num("physics_particle_delete", {R(0)});
    EXPECT_EQ(Num("physics_particle_count", {}), 5);
}

TEST_F(Particles, ParametersAndTheNoWorldMessages)
{
    // Set before any particle exists, so the limit is met by creating and not by trimming
    // particles already there.
    Num("physics_particle_set_max_count", {R(2)});
    for (int i = 0; i < 3; ++i) Num("physics_particle_create", {R(0), R(i), R(0), R(0), R(0), R(0), R(1), R(0)});
    EXPECT_EQ(Num("physics_particle_count", {}), 2) << "the third is over the maximum";
    EXPECT_EQ(Num("physics_particle_get_max_count", {}), 2);
    Num("physics_particle_set_density", {R(2)});
    Num("physics_particle_set_damping", {R(0.5)});
    Num("physics_particle_set_gravity_scale", {R(-1)});
    // 2, 0.5 and -1 are all exact as floats, so they can be compared for equality after being
    // stored as such.
    EXPECT_EQ(Num("physics_particle_get_density", {}), 2);
    EXPECT_EQ(Num("physics_particle_get_damping", {}), 0.5);
    EXPECT_EQ(Num("physics_particle_get_gravity_scale", {}), -1);
    // A value that is no finite number leaves each as it was: the solver would carry it.
    Num("physics_particle_set_radius", {R(3)});
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        for (const char* setter : {"physics_particle_set_radius", "physics_particle_set_density",
                                   "physics_particle_set_damping", "physics_particle_set_gravity_scale"})
            Num(setter, {R(bad)});
        EXPECT_EQ(Num("physics_particle_get_radius", {}), 3) << bad;
        EXPECT_EQ(Num("physics_particle_get_density", {}), 2) << bad;
        EXPECT_EQ(Num("physics_particle_get_damping", {}), 0.5) << bad;
        EXPECT_EQ(Num("physics_particle_get_gravity_scale", {}), -1) << bad;
    }

    delete m_room->m_pPhysicsWorld;
    // The built-ins tell that there is no world by this null pointer. Without it they, and the
    // fixture's cleanup, would be left with a pointer to freed memory.
    m_room->m_pPhysicsWorld = nullptr;
    const std::string noWorld = " The current room does not have a physics world representation";
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        // Kept apart from the name because the two can differ: physics_particle_get_data reports
        // as physics_particle_data(), and physics_particle_get_radius as
        // physics_particle_radius().
        const char* prefix;
    };
    const std::vector<Case> cases = {
        {"physics_particle_count", {}, "physics_particle_count()"},
        {"physics_particle_get_data", {R(0), R(2)}, "physics_particle_data()"},
        {"physics_particle_get_radius", {}, "physics_particle_radius()"},
        {"physics_particle_set_density", {R(1)}, "physics_particle_set_density()"},
        {"physics_particle_group_get_ang_vel", {R(0)}, "physics_particle_group_get_ang_vel()"},
        {"physics_particle_group_end", {}, "physics_particle_group_end()"},
    };
    for (const Case& c : cases) {
        double result = 0;
        const std::string report = errors.During([&] { result = Num(c.name, c.args); });
        EXPECT_NE(report.find(std::string(c.prefix) + noWorld), std::string::npos) << c.name << ": " << report;
    }
    // The result is -1 and not 0, so a caller can tell a missing world from an empty one. The call
    // reports an error as well, which is why it runs under Suppressed.
    ErrorCapture::Suppressed([&] { EXPECT_EQ(Num("physics_particle_count", {}), -1); });
}

TEST_F(Particles, TheSolverDropsParticlesOntoABody)
{
    // Takes the place of the world from SetUp, which has no gravity. Positive y points down the
    // room, so particles created at y = 100 fall towards the floor at 150.
    MakeWorld(0.1f, 60, 0.0f, 10.0f);
    CInstance* floor = Add(1, 100.0f, 150.0f);
    // The floor's centre is at y = 150 and 5 is half its height, which puts its top at 145.
    BindBox(floor, 100.0f, 5.0f, 0.0f);
    Num("physics_particle_set_radius", {R(2)});
    for (int i = 0; i < 10; ++i) Num("physics_particle_create", {R(0), R(60 + 8 * i), R(100), R(0), R(0), R(0), R(1), R(0)});
    // At 60 updates a second this is two seconds. The fall of 45 room units is 4.5 in the solver,
    // which takes about 0.95 seconds at a gravity of 10, so there is time left to settle.
    for (int n = 0; n < 120; ++n) World()->Update(60, false);
    for (const b2Vec2& p : World()->Particles().m_positions) {
        // Positions are in solver units, so dividing by the scale of 0.1 brings them back to room
        // units. The limit leaves half a unit for a particle to sink into the floor.
        EXPECT_LT(p.y / 0.1f, 145.5f) << "stopped by the floor's top at 145";
        EXPECT_GT(p.y / 0.1f, 130.0f) << "fell onto it";
    }
}

}  // namespace
