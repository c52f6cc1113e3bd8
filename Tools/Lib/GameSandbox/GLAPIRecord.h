// Recording entries of the facade tables for the logic sandbox: the sibling of the facade's
// tracing wrapper GLAPITrace. A recording entry is stored in the slot of the real entry, writes
// the call (table, entry, arguments, frame) to the sandbox's record and answers from the
// entry's override, else the sandbox's fake world, else the entry's `none` column (a stub's
// value). The fake world may also let the call through to the real entry (pure helpers such
// as the string functions).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "BaseUtils/Math/BUVector2.h"
#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPITable.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/Movie/MVMovie.h"
#include "Engine/Package/PKPackageInfo.h"

namespace sandbox {

// One argument or answer as a plain value: integers (and enums, booleans, handles) in `i`,
// floating point in `f`, pointers and records (their address) in `p`.
struct Value {
    int64_t i = 0;
    double f = 0.0;
    const void* p = nullptr;

    static Value Int(int64_t v) {
        Value r;
        r.i = v;
        r.f = double(v);
        return r;
    }
    static Value Float(double v) {
        Value r;
        r.f = v;
        // Only a value an integer can hold is converted (NaN, infinities and huge values give 0).
        r.i = v > -9.2e18 && v < 9.2e18 ? int64_t(v) : 0;
        return r;
    }
    static Value Ptr(const void* v) {
        Value r;
        r.p = v;
        return r;
    }
};

// Writes the text of one argument for the trace.
class ArgWriter {
public:
    void Begin() { mFirst = true; }
    void Sep() {
        if (!mFirst) mText += ',';
        mFirst = false;
    }
    void Text(const std::string& s) { mText += s; }
    void Int(long long v) { mText += std::to_string(v); }
    void UInt(unsigned long long v) { mText += std::to_string(v); }
    void Float(double v) {
        char b[32];
        std::snprintf(b, sizeof(b), "%g", v);
        mText += b;
    }
    // A text in double quotes (null for a null pointer); writable buffers are never read.
    void Str(const char* s);
    void WStr(const char16_t* s);
    std::string& Out() { return mText; }

private:
    std::string mText;
    bool mFirst = true;
};

// Field-by-field writers of the records the facade takes ("{x=1,y=2,z=3}").
class FieldWriter {
public:
    explicit FieldWriter(ArgWriter& w) : mW(w) {}
    template <class T>
    FieldWriter& F(const char* name, const T& v);
    template <class T, size_t N>
    FieldWriter& F(const char* name, const T (&v)[N]);
    FieldWriter& F(const char* name, const char (&v)[128]);

private:
    void Name(const char* name) {
        if (!mFirst) mW.Out() += ',';
        mFirst = false;
        mW.Out() += name;
        mW.Out() += '=';
    }
    ArgWriter& mW;
    bool mFirst = true;
};

inline void Fields(FieldWriter& f, const BUVector2& v) { f.F("x", v.x).F("y", v.y); }
inline void Fields(FieldWriter& f, const BUVector3& v) { f.F("x", v.x).F("y", v.y).F("z", v.z); }
inline void Fields(FieldWriter& f, const BUVector4& v) { f.F("x", v.x).F("y", v.y).F("z", v.z).F("w", v.w); }
inline void Fields(FieldWriter& f, const CMRGBA& c) { f.F("r", c.r).F("g", c.g).F("b", c.b).F("a", c.a); }
inline void Fields(FieldWriter& f, const MovieParams& m) {
    f.F("uiSize", m.uiSize).F("szFileName", m.szFileName).F("hOwner", m.hOwner)
        .F("iSoundtrackStream", m.iSoundtrackStream).F("hTexture", m.hTexture).F("hSubtitle", m.hSubtitle)
        .F("uiSubtitleArg", m.uiSubtitleArg).F("uiFlags", m.uiFlags).F("ucKept", m.ucKept)
        .F("ucScreen", m.ucScreen).F("aucPad", m.aucPad).F("fKept", m.fKept);
}
inline void Fields(FieldWriter& f, const PlayCueExParams& p) {
    f.F("uiTag", p.uiTag).F("uiSize", p.uiSize).F("hObject", p.hObject).F("pObject", p.pObject)
        .F("hCue", p.hCue).F("uiBone", p.uiBone).F("uiVoiceParameter", p.uiVoiceParameter)
        .F("fFurther", p.fFurther).F("uiFlags", p.uiFlags).F("fVolume", p.fVolume).F("fPitch", p.fPitch)
        .F("hNotify", p.hNotify).F("pNotify", p.pNotify).F("hCurve", p.hCurve).F("hMovie", p.hMovie)
        .F("hMovieCategory", p.hMovieCategory).F("uiListener", p.uiListener);
}

inline void Fields(FieldWriter& f, const PostFx_Fog& r) {
    f.F("afValues", r.afValues).F("bEnabled", r.bEnabled).F("fGamma", r.fGamma);
}
inline void Fields(FieldWriter& f, const PostFx_HDR& r) { f.F("fIntensity", r.fIntensity); }
inline void Fields(FieldWriter& f, const PostFx_Halo& r) {
    f.F("fOpacity", r.fOpacity).F("fBlurStrength", r.fBlurStrength).F("ucUnused", r.ucUnused);
}
inline void Fields(FieldWriter& f, const ShadowMapSplit& r) { f.F("fStart", r.fStart).F("fEnd", r.fEnd); }
inline void Fields(FieldWriter& f, const ShadowMapParams& r) {
    f.F("fDistance", r.fDistance).F("fBias", r.fBias).F("fFilter", r.fFilter).F("uiSplitCount", r.uiSplitCount)
        .F("fFadeRange", r.fFadeRange).F("ucEnabled", r.ucEnabled).F("aSplits", r.aSplits).F("ucFlag", r.ucFlag)
        .F("fMaxDistance", r.fMaxDistance).F("fStrength", r.fStrength).F("fBlend", r.fBlend);
}
inline void Fields(FieldWriter& f, const PKPackageInfo& i) {
    f.F("szFileName", i.szFileName).F("uiDependencyCount", i.uiDependencyCount)
        .F("uiDependencies", i.uiDependencies).F("uiLoadFlags", i.uiLoadFlags);
}

template <class T>
concept HasFields = requires(FieldWriter& f, const T& v) { Fields(f, v); };

// Writes one value of any argument type.
template <class T>
void Write(ArgWriter& w, const T& v) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        w.Int(v ? 1 : 0);
    } else if constexpr (std::is_enum_v<U>) {
        w.Int(static_cast<long long>(v));
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        w.Int(static_cast<long long>(v));
    } else if constexpr (std::is_integral_v<U>) {
        w.UInt(static_cast<unsigned long long>(v));
    } else if constexpr (std::is_floating_point_v<U>) {
        w.Float(double(v));
    } else if constexpr (std::is_same_v<U, const char*>) {
        w.Str(v);
    } else if constexpr (std::is_same_v<U, const char16_t*>) {
        w.WStr(v);
    } else if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        if (v == nullptr) {
            w.Text("null");
        } else if constexpr (HasFields<P>) {
            Write(w, *v);
        } else {
            w.Text("ptr");
        }
    } else if constexpr (HasFields<U>) {
        w.Text("{");
        FieldWriter f(w);
        Fields(f, v);
        w.Text("}");
    } else {
        w.Text("{...}");
    }
}

template <class T>
FieldWriter& FieldWriter::F(const char* name, const T& v) {
    Name(name);
    Write(mW, v);
    return *this;
}
template <class T, size_t N>
FieldWriter& FieldWriter::F(const char* name, const T (&v)[N]) {
    Name(name);
    mW.Out() += '[';
    for (size_t i = 0; i < N; ++i) {
        if (i) mW.Out() += ',';
        Write(mW, v[i]);
    }
    mW.Out() += ']';
    return *this;
}
inline FieldWriter& FieldWriter::F(const char* name, const char (&v)[128]) {
    Name(name);
    char text[129];
    for (size_t i = 0; i < 128; ++i) text[i] = v[i];
    text[128] = 0;
    mW.Str(text);
    return *this;
}

// The plain value of an argument, for overrides.
template <class T>
Value ValueOf(const T& v) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>) return Value::Int(v ? 1 : 0);
    else if constexpr (std::is_enum_v<U> || std::is_integral_v<U>) return Value::Int(static_cast<int64_t>(v));
    else if constexpr (std::is_floating_point_v<U>) return Value::Float(double(v));
    else if constexpr (std::is_pointer_v<U> && std::is_function_v<std::remove_pointer_t<U>>)
        return Value::Ptr(reinterpret_cast<const void*>(v));
    else if constexpr (std::is_pointer_v<U>) return Value::Ptr(static_cast<const void*>(v));
    else return Value::Ptr(static_cast<const void*>(&v));
}

// The plain values of one call's arguments, kept in place: recording a call allocates nothing
// while the trace is off.
class CallValues {
public:
    static constexpr size_t kMax = 16;
    void push_back(const Value& v) {
        if (muiCount < kMax) maValues[muiCount++] = v;
    }
    size_t size() const { return muiCount; }
    bool empty() const { return muiCount == 0; }
    const Value& operator[](size_t i) const { return maValues[i]; }
    Value& operator[](size_t i) { return maValues[i]; }
    const Value* begin() const { return maValues; }
    const Value* end() const { return maValues + muiCount; }

private:
    Value maValues[kMax];
    size_t muiCount = 0;
};

// A call as the recording entry hands it to the sandbox.
struct CallIn {
    const GLAPITableInfo* pInfo = nullptr;
    uint32_t uiSlot = 0;
    std::string args;   // the arguments' text, comma-separated
    CallValues values;  // their plain values
};

// What the sandbox answers.
enum class Reply : uint8_t { None, Value, PassThrough };
struct Answer {
    Reply eReply = Reply::None;
    Value value;
};

// Records the call and finds its answer (defined by the sandbox). Main thread.
Answer RecordCall(CallIn& call);
// Whether calls are written as text for the trace (false while the sandbox's tracing is off).
bool RecordingArgs();

// An answer as the entry's result type.
template <class R>
R Convert(const Value& v) {
    if constexpr (std::is_same_v<R, bool>) return v.i != 0;
    else if constexpr (std::is_enum_v<R> || std::is_integral_v<R>) return static_cast<R>(v.i);
    else if constexpr (std::is_floating_point_v<R>) return static_cast<R>(v.f);
    else if constexpr (std::is_pointer_v<R>) return static_cast<R>(const_cast<void*>(v.p));
    else if constexpr (std::is_class_v<R>) {
        return v.p != nullptr ? *static_cast<const R*>(v.p) : R();
    }
}

template <auto Fn, const GLAPITableInfo* Info, uint32_t Slot, auto None>
struct GLAPIRecord;

// The recording entry stored in a slot while the sandbox runs.
template <class R, class... A, R (*Fn)(A...), const GLAPITableInfo* Info, uint32_t Slot, R (*None)()>
struct GLAPIRecord<Fn, Info, Slot, None> {
    static R Call(A... args) {
        CallIn call;
        call.pInfo = Info;
        call.uiSlot = Slot;
        if (RecordingArgs()) {
            ArgWriter w;
            ((w.Sep(), Write(w, args)), ...);
            call.args = std::move(w.Out());
        }
        static_assert(sizeof...(A) <= CallValues::kMax, "an entry with more arguments than a call keeps");
        (call.values.push_back(ValueOf(args)), ...);
        const Answer answer = RecordCall(call);
        if (answer.eReply == Reply::PassThrough) return Fn(args...);
        if constexpr (std::is_void_v<R>) {
            return;
        } else {
            if (answer.eReply == Reply::Value) return Convert<R>(answer.value);
            return None();
        }
    }
};

// The slot value for an entry: the recording entry, or the entry itself when it takes a
// variable argument list (those cannot be wrapped and stay as they are).
template <auto Fn, const GLAPITableInfo* Info, uint32_t Slot, auto None>
constexpr auto RecordSlotFn() {
    if constexpr (GLAPIIsVariadic(Fn)) {
        return Fn;
    } else {
        return &GLAPIRecord<Fn, Info, Slot, None>::Call;
    }
}

}  // namespace sandbox
