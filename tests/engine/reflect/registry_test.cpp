// The type registry: names, bases, factories, methods and their overloads, out parameters,
// fields, properties, static members, constructors and enums.

#include <gtest/gtest.h>

#include "engine/reflect/type_registry.h"

using namespace engine;

namespace reflect_tests {

// Stands in for a typical base class. Each Describe overload starts its result with a different
// word, so a test can tell from the text which one the registry picked.
class Animal : public Object {
 public:
  int legs = 4;
  std::string sound = "...";
  // This is shared by all tests in the process, so the test that uses it writes a value before
  // reading it.
  static inline int s_count = 0;
  // Being const, it is registered without a setter.
  static inline const int s_limit = 10;

  virtual std::string Speak() const { return sound; }
  int Legs() const { return legs; }
  void SetLegs(int n) { legs = n; }
  std::string Describe(int times) const { return "int " + std::to_string(times); }
  std::string Describe(const std::string& s) const { return "string " + s; }
  // The cast drops the fraction, so 2.5 gives "double 2".
  std::string Describe(double d) const { return "double " + std::to_string(static_cast<int>(d)); }
  std::string Describe(Animal* other) const { return "animal " + (other ? other->sound : std::string("none")); }
  std::string Describe() const { return "none"; }
  // Out parameters come back through the argument list.
  bool TryGet(const std::string& key, int& value, std::string& note) const {
    // On a miss neither out parameter is touched, so the caller gets back what it passed in. The
    // out parameter test depends on this.
    if (key != "legs") return false;
    value = legs;
    note = "found";
    return true;
  }
  static int Add(int a, int b) { return a + b; }
};

class Dog : public Animal {
 public:
  // Dog changes the stored sound instead of overriding Speak, so the base method registered for
  // Animal returns "woof" for a Dog.
  Dog() { sound = "woof"; }
  bool good = true;
  std::string Fetch(const std::string& what) const { return "fetched " + what; }
  // In C++ this hides all of Animal's Describe overloads for a Dog. The registry lookup differs:
  // it still reaches the base's overloads for other argument kinds.
  std::string Describe(int times) const { return "dog int " + std::to_string(times); }
};

class Puppy : public Dog {};

// A second class with the same bare name in another namespace path.
class OtherDog : public Object {};

class Pair : public Object {
 public:
  // Declaring the two-argument constructor suppresses the implicit default one, which
  // `Constructor<>` needs.
  Pair() = default;
  Pair(int a, std::string b) : a(a), b(std::move(b)) {}
  int a = 0;
  std::string b;
};

enum class Suit { Clubs = 0, Diamonds = 1, Hearts = 2, Spades = 3 };

}  // namespace reflect_tests

using namespace reflect_tests;

ENGINE_REGISTER_CLASS(Animal, "Zoo.Animal") {
  // No Base call is made, so the registry reports a null base for Animal.
  c.Factory();
  c.Field("legs", &Animal::legs).Field("sound", &Animal::sound);
  // Names are case-sensitive: the property "Legs" and the field "legs" are separate entries over
  // the same member.
  c.Property("Legs", &Animal::Legs, &Animal::SetLegs);
  c.Property("Noise", &Animal::Speak);  // read-only
  c.Method("Speak", &Animal::Speak);
  // The lambdas pick one C++ overload each. Their order matters: nil fits the string and the
  // object forms equally well, and the string form wins only because it comes first.
  c.Method("Describe", [](Animal& self, int n) { return self.Describe(n); });
  c.Method("Describe", [](Animal& self, std::string s) { return self.Describe(s); });
  c.Method("Describe", [](Animal& self, double d) { return self.Describe(d); });
  c.Method("Describe", [](Animal& self, Animal* other) { return self.Describe(other); });
  c.Method("Describe", [](Animal& self) { return self.Describe(); });
  c.Method("TryGet", &Animal::TryGet);
  c.StaticMethod("Add", &Animal::Add);
  c.StaticField("count", &Animal::s_count);
  c.StaticField("limit", &Animal::s_limit);
  // "Count" and "count" both reach `s_count`, one through functions and the other directly, so a
  // write through either shows in both.
  c.StaticProperty("Count", [] { return Animal::s_count; }, [](int v) { Animal::s_count = v; });
}

ENGINE_REGISTER_CLASS(Dog, "Zoo.Pets.Dog") {
  c.Base<Animal>().Factory();
  c.Field("good", &Dog::good);
  c.Method("Fetch", &Dog::Fetch);
  c.Method("Describe", [](Dog& self, int n) { return self.Describe(n); });  // hides Animal's for ints
}

// Without a Factory call, Puppy cannot be created by the registry even though its base can.
ENGINE_REGISTER_CLASS(Puppy, "Zoo.Pets.Puppy") { c.Base<Dog>(); }

// It shares the bare name "Dog" with the class above, which makes a lookup by that bare name
// ambiguous.
ENGINE_REGISTER_CLASS(OtherDog, "Elsewhere.Dog") {}

ENGINE_REGISTER_CLASS(Pair, "Zoo.Pair") {
  // Constructors keep this order: index 0 takes nothing and index 1 takes the integer and the
  // string.
  c.Constructor<>();
  c.Constructor<int, std::string>();
  c.Field("a", &Pair::a).Field("b", &Pair::b);
}

ENGINE_REGISTER_ENUM(Suit, "Cards.Suit") {
  e.Value("Clubs", Suit::Clubs).Value("Diamonds", Suit::Diamonds).Value("Hearts", Suit::Hearts).Value("Spades", Suit::Spades);
}

namespace {
// The arguments are a local copy, so anything written to out parameters is lost here. Tests that
// need those call CallMethod with their own vector.
Value Call(Object& o, std::string_view name, std::vector<Value> args = {}) { return CallMethod(o, name, args); }
}  // namespace

TEST(RegistryTest, NamesAndLookup) {
  const TypeInfo* dog = TypeRegistry::Get().Of<Dog>();
  ASSERT_NE(dog, nullptr);
  EXPECT_EQ(dog->Name(), "Dog");
  EXPECT_EQ(dog->FullName(), "Zoo.Pets.Dog");
  EXPECT_EQ(dog->CppType(), std::type_index(typeid(Dog)));
  EXPECT_EQ(TypeRegistry::Get().Find("Zoo.Pets.Dog"), dog);
  EXPECT_EQ(TypeRegistry::Get().Find("Animal"), TypeRegistry::Get().Of<Animal>());  // bare name, unique
  EXPECT_EQ(TypeRegistry::Get().Find("Dog"), nullptr);  // bare name shared by two classes
  EXPECT_EQ(TypeRegistry::Get().Find("Elsewhere.Dog"), TypeRegistry::Get().Of<OtherDog>());
  EXPECT_EQ(TypeRegistry::Get().Find("Nothing"), nullptr);
  Dog d;
  EXPECT_EQ(d.GetTypeInfo(), dog);
  EXPECT_EQ(TypeName<Dog>(), "Dog");
  struct Unregistered {};
  EXPECT_EQ(TypeName<Unregistered>(), "Unregistered");  // demangled, namespaces dropped
  // The template arguments are dropped along with the namespace.
  EXPECT_EQ(BareTypeName(typeid(std::vector<int>)), "vector");
}

TEST(RegistryTest, BasesAndIsA) {
  const TypeInfo* animal = TypeRegistry::Get().Of<Animal>();
  const TypeInfo* dog = TypeRegistry::Get().Of<Dog>();
  const TypeInfo* puppy = TypeRegistry::Get().Of<Puppy>();
  EXPECT_EQ(dog->Base(), animal);
  EXPECT_EQ(puppy->Base(), dog);
  EXPECT_EQ(animal->Base(), nullptr);
  EXPECT_TRUE(puppy->IsA(*animal));
  EXPECT_TRUE(dog->IsA(*dog));
  EXPECT_FALSE(animal->IsA(*dog));
}

TEST(RegistryTest, Factories) {
  const TypeInfo* dog = TypeRegistry::Get().Of<Dog>();
  ASSERT_TRUE(dog->HasFactory());
  std::unique_ptr<Object> made = dog->Create();
  ASSERT_NE(dynamic_cast<Dog*>(made.get()), nullptr);
  EXPECT_EQ(static_cast<Dog*>(made.get())->Speak(), "woof");
  const TypeInfo* puppy = TypeRegistry::Get().Of<Puppy>();
  // A caller must expect null from Create when the type has no factory of its own.
  EXPECT_FALSE(puppy->HasFactory());  // not inherited
  EXPECT_EQ(puppy->Create(), nullptr);
}

TEST(RegistryTest, MethodsFoundThroughTheBases) {
  Puppy p;
  EXPECT_EQ(Call(p, "Speak").AsString(), "woof");
  EXPECT_EQ(Call(p, "Fetch", {Value("ball")}).AsString(), "fetched ball");
  // One overload from Dog plus five from Animal make six.
  EXPECT_EQ(TypeRegistry::Get().Of<Puppy>()->FindMethods("Describe").size(), 6u);  // Dog's first
  EXPECT_THROW(Call(p, "Fly"), ValueError);
}

TEST(RegistryTest, OverloadsAreChosenByCountAndKinds) {
  Animal a;
  Dog other;
  // The argument count narrows the choice first, and then the overload whose parameters fit the
  // kinds best is called.
  EXPECT_EQ(Call(a, "Describe").AsString(), "none");
  EXPECT_EQ(Call(a, "Describe", {Value(3)}).AsString(), "int 3");
  EXPECT_EQ(Call(a, "Describe", {Value("x")}).AsString(), "string x");
  EXPECT_EQ(Call(a, "Describe", {Value(2.5)}).AsString(), "double 2");
  EXPECT_EQ(Call(a, "Describe", {Value::FromObject(&other)}).AsString(), "animal woof");
  // Nil fits the string and the object overloads equally: the one registered first wins.
  EXPECT_EQ(Call(a, "Describe", {Value()}).AsString(), "string ");
  EXPECT_THROW(Call(a, "Describe", {Value(true)}), ValueError);         // nothing takes a boolean
  EXPECT_THROW(Call(a, "Describe", {Value(1), Value(2)}), ValueError);
  // The nearest class wins among equally good fits; other kinds still reach the base's.
  Dog d;
  // Dog's and Animal's integer overloads fit 3 equally well, so the nearer class decides. Dog
  // registers no string form, so "y" goes to Animal's.
  EXPECT_EQ(Call(d, "Describe", {Value(3)}).AsString(), "dog int 3");
  EXPECT_EQ(Call(d, "Describe", {Value("y")}).AsString(), "string y");
  // A whole float fits an integer, but the float overload fits it better.
  EXPECT_EQ(Call(a, "Describe", {Value(4.0)}).AsString(), "double 4");
}

// A higher score is a better fit and a negative one rules the overload out. An exact kind scores
// 3, an integer for a float 2, and a whole float for an integer 1. That gap is why 4.0 selects the
// double form of Describe over the integer one.
TEST(RegistryTest, ArgumentFit) {
  TypeDesc i{TypeDesc::Kind::Int, typeid(int)};
  TypeDesc f{TypeDesc::Kind::Float, typeid(float)};
  // The final true lets the type accept nil, which scores 1 here; the integer description lacks it
  // and rejects nil.
  TypeDesc s{TypeDesc::Kind::String, typeid(std::string), false, true};
  TypeDesc b{TypeDesc::Kind::Bytes, typeid(Bytes)};
  EXPECT_EQ(ArgumentFit(i, Value(1)), 3);
  EXPECT_EQ(ArgumentFit(i, Value(1.0)), 1);
  EXPECT_LT(ArgumentFit(i, Value(1.5)), 0);
  EXPECT_EQ(ArgumentFit(f, Value(1)), 2);
  EXPECT_LT(ArgumentFit(f, Value("1")), 0);
  EXPECT_EQ(ArgumentFit(s, Value()), 1);  // optional
  EXPECT_LT(ArgumentFit(i, Value()), 0);
  EXPECT_EQ(ArgumentFit(b, Value("raw")), 2);
  TypeDesc out = i;
  // The same integer description marked as out accepts even a string, because what stands in that
  // place need not match the parameter's kind.
  out.out = true;
  EXPECT_GT(ArgumentFit(out, Value("placeholder")), 0);
  // A Puppy passed for a Dog scores the full 3, as a derived object loses nothing. A plain Animal
  // is not a Dog and is rejected.
  TypeDesc dog{TypeDesc::Kind::Object, typeid(Dog), false, true};
  Animal a;
  Puppy p;
  EXPECT_LT(ArgumentFit(dog, Value::FromObject(&a)), 0);
  EXPECT_EQ(ArgumentFit(dog, Value::FromObject(&p)), 3);
}

TEST(RegistryTest, OutParametersComeBackInTheArguments) {
  Animal a;
  a.legs = 3;
  std::vector<Value> args{Value("legs")};  // out parameters left off
  // One argument is enough to find a method with three parameters, since trailing out parameters
  // may be left off.
  const MethodInfo* m = a.GetTypeInfo()->FindMethod("TryGet", args.size());
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->HasOutParams());
  ASSERT_EQ(m->params.size(), 3u);
  EXPECT_FALSE(m->params[0].out);
  EXPECT_TRUE(m->params[1].out);
  std::vector<Value> full{Value("legs"), Value(), Value()};  // nil placeholders
  // The call writes the results into the same vector: slot 1 gets the 3 legs and slot 2 the note.
  EXPECT_TRUE(CallMethod(a, "TryGet", full).AsBool());
  EXPECT_EQ(full[1].AsInt(), 3);
  EXPECT_EQ(full[2].AsString(), "found");
  // The unknown key makes TryGet return early, so slots 1 and 2 show what went into the call
  // rather than what came out.
  std::vector<Value> miss{Value("wings"), Value(), Value("given")};
  EXPECT_FALSE(CallMethod(a, "TryGet", miss).AsBool());
  EXPECT_EQ(miss[1].AsInt(), 0);          // a nil placeholder starts from the default
  EXPECT_EQ(miss[2].AsString(), "given");  // a given value goes in (as a `ref` would)
  EXPECT_TRUE(CallMethod(a, "TryGet", args).AsBool());  // left off: called, results dropped
}

TEST(RegistryTest, FieldsInBaseFirstOrder) {
  const TypeInfo* dog = TypeRegistry::Get().Of<Dog>();
  std::vector<std::string> names;
  // Animal's fields come before Dog's own, each class in the order of its registration.
  for (const PropertyInfo* p : dog->AllFields()) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"legs", "sound", "good"}));  // no statics, no properties
  Dog d;
  const PropertyInfo* legs = dog->FindProperty("legs");
  ASSERT_NE(legs, nullptr);
  EXPECT_TRUE(legs->is_field);
  EXPECT_EQ(legs->type.kind, TypeDesc::Kind::Int);
  legs->set(&d, Value(3));
  EXPECT_EQ(d.legs, 3);
  EXPECT_EQ(legs->get(&d).AsInt(), 3);
  EXPECT_THROW(legs->set(&d, Value("three")), ValueError);
  // The field is found through Dog, but its owner is still the class that registered it.
  EXPECT_EQ(legs->owner, TypeRegistry::Get().Of<Animal>());
}

TEST(RegistryTest, Properties) {
  const TypeInfo* animal = TypeRegistry::Get().Of<Animal>();
  Animal a;
  const PropertyInfo* legs = animal->FindProperty("Legs");
  ASSERT_NE(legs, nullptr);
  EXPECT_FALSE(legs->is_field);
  legs->set(&a, Value(6));
  EXPECT_EQ(a.legs, 6);
  EXPECT_EQ(legs->get(&a).AsInt(), 6);
  const PropertyInfo* noise = animal->FindProperty("Noise");
  ASSERT_NE(noise, nullptr);
  // A read-only property has an empty setter, so code must test it before calling.
  EXPECT_FALSE(static_cast<bool>(noise->set));  // read-only
  EXPECT_EQ(noise->get(&a).AsString(), "...");
  EXPECT_EQ(animal->FindProperty("nothing"), nullptr);
  // OtherDog is also an Object, so the compiler accepts it here and only the getter's own check at
  // run time can refuse it.
  OtherDog wrong;
  EXPECT_THROW(legs->get(&wrong), ValueError);  // on an object of another class
  EXPECT_THROW(legs->get(nullptr), ValueError);
}

TEST(RegistryTest, StaticMembers) {
  const TypeInfo* animal = TypeRegistry::Get().Of<Animal>();
  const MethodInfo* add = animal->FindMethod("Add", 2);
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->is_static);
  std::vector<Value> args{Value(2), Value(3)};
  // Static members have no instance, so null is passed where an object would go. The same call on
  // an instance method throws.
  EXPECT_EQ(add->invoke(nullptr, args).AsInt(), 5);
  const PropertyInfo* count = animal->FindProperty("count");
  count->set(nullptr, Value(9));
  EXPECT_EQ(Animal::s_count, 9);
  EXPECT_EQ(animal->FindProperty("Count")->get(nullptr).AsInt(), 9);
  animal->FindProperty("Count")->set(nullptr, Value(1));
  EXPECT_EQ(Animal::s_count, 1);
  const PropertyInfo* limit = animal->FindProperty("limit");
  EXPECT_EQ(limit->get(nullptr).AsInt(), 10);
  EXPECT_FALSE(static_cast<bool>(limit->set));  // a const static
}

TEST(RegistryTest, ConstructorsMakeOwnedObjects) {
  const TypeInfo* pair = TypeRegistry::Get().Of<Pair>();
  ASSERT_EQ(pair->Constructors().size(), 2u);
  std::vector<Value> args{Value(4), Value("four")};
  // Index 1 is the two-argument constructor, following the registration order.
  Value made = pair->Constructors()[1].invoke(args);
  auto* p = dynamic_cast<Pair*>(made.AsObject());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->a, 4);
  EXPECT_EQ(p->b, "four");
  // The Ref notices when its object is destroyed. After the value is cleared the raw pointer `p`
  // dangles, so only the Ref may be looked at.
  Ref<Object> ref(p);
  made = Value();  // the value owned it
  EXPECT_FALSE(ref);
}

TEST(RegistryTest, Enums) {
  const EnumInfo* suit = TypeRegistry::Get().FindEnum(typeid(Suit));
  ASSERT_NE(suit, nullptr);
  EXPECT_EQ(suit->full_name, "Cards.Suit");
  ASSERT_EQ(suit->values.size(), 4u);
  EXPECT_EQ(suit->values[3], (std::pair<std::string, std::int64_t>{"Spades", 3}));
  // An enum crosses the registry as its number: 2 becomes Hearts, and Diamonds becomes 1.
  EXPECT_EQ(ValueTraits<Suit>::From(Value(2)), Suit::Hearts);
  EXPECT_EQ(ValueTraits<Suit>::To(Suit::Diamonds).AsInt(), 1);
}

TEST(RegistryTest, WrongArgumentsAreValueErrors) {
  Animal a;
  EXPECT_THROW(Call(a, "Speak", {Value(1)}), ValueError);
  const MethodInfo* speak = a.GetTypeInfo()->FindMethod("Speak", 0);
  std::vector<Value> none;
  EXPECT_THROW(speak->invoke(nullptr, none), ValueError);  // an instance method without its object
  OtherDog o;
  EXPECT_THROW(Call(o, "Speak"), ValueError);
  // A type declared inside the test has no registration, so there is no type information in which
  // to look up a method.
  struct Bare : Object {};
  Bare bare;
  EXPECT_THROW(Call(bare, "Anything"), ValueError);  // not registered
}

TEST(RegistryTest, ADestroyedObjectIsAMissingReference) {
  const MethodInfo* speak = TypeRegistry::Get().Of<Animal>()->FindMethod("Speak", 0);
  // The local type exists to reach MarkDead from inside the class. The C++ object itself is still
  // alive on the stack, so the call must be refused because of the mark alone, and with a
  // different exception from the one for wrong arguments.
  struct Dying : Animal {
    void Kill() { MarkDead(); }
  } dying;
  dying.Kill();
  std::vector<Value> none;
  EXPECT_THROW(speak->invoke(&dying, none), MissingReferenceError);
}

TEST(RegistryTest, EveryRegisteredTypeIsListed) {
  // The lists are searched rather than compared whole, so the test does not depend on their order
  // or on what else is registered in the program.
  auto all = TypeRegistry::Get().AllTypes();
  EXPECT_NE(std::find(all.begin(), all.end(), TypeRegistry::Get().Of<Dog>()), all.end());
  auto enums = TypeRegistry::Get().AllEnums();
  EXPECT_NE(std::find(enums.begin(), enums.end(), TypeRegistry::Get().FindEnum(typeid(Suit))), enums.end());
}
