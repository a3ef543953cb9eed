#pragma once

#include "runtime/java/Class.h"
#include "runtime/java/JavaError.h"
#include "runtime/java/JavaString.h"
#include "runtime/java/JavaVm.h"

#include <array>
#include <cstdint>
#include <jni.h>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zorvik::java {

// Calls of Java methods whose JNI signature is deduced from the C++ types: a text (std::string, string view,
// C string, or std::optional<std::string> where nullopt is a null reference) is a java.lang.String, bool a
// primitive boolean, std::int32_t an int, Object a java.lang.Object. The method is looked up by its name and
// that signature; a missing method, and any exception the method throws, comes back as JavaError. Each call
// frees its local references before it returns, so calls from native threads leak nothing.
template <typename T> struct JavaType;

template <> struct JavaType<bool> {
    static constexpr std::string_view Signature = "Z";
    static jvalue Argument(JNIEnv&, bool value) {
        jvalue argument{};
        argument.z = value ? JNI_TRUE : JNI_FALSE;
        return argument;
    }
};

template <> struct JavaType<std::int32_t> {
    static constexpr std::string_view Signature = "I";
    static jvalue Argument(JNIEnv&, std::int32_t value) {
        jvalue argument{};
        argument.i = value;
        return argument;
    }
};

template <> struct JavaType<std::string_view> {
    static constexpr std::string_view Signature = "Ljava/lang/String;";
    static jvalue Argument(JNIEnv& env, std::string_view value) {
        jvalue argument{};
        argument.l = NewString(env, value);
        return argument;
    }
};
template <> struct JavaType<std::string> : JavaType<std::string_view> {};
template <> struct JavaType<const char*> : JavaType<std::string_view> {};

template <> struct JavaType<std::optional<std::string>> {
    static constexpr std::string_view Signature = "Ljava/lang/String;";
    static jvalue Argument(JNIEnv& env, const std::optional<std::string>& value) {
        jvalue argument{};
        argument.l = value ? NewString(env, *value) : nullptr;
        return argument;
    }
};

template <> struct JavaType<Object> {
    static constexpr std::string_view Signature = "Ljava/lang/Object;";
    static jvalue Argument(JNIEnv&, const Object& value) {
        jvalue argument{};
        argument.l = value.Get();
        return argument;
    }
};

template <typename T>
using JavaTypeOf = JavaType<
    std::conditional_t<std::is_array_v<std::remove_cvref_t<T>>, const char*, std::remove_cvref_t<T>>>;

// The JNI method signature for a method taking `Args` and returning `Result` ("(Ljava/lang/String;Z)V").
template <typename Result, typename... Args> [[nodiscard]] std::string MethodSignature() {
    std::string signature = "(";
    (signature.append(JavaTypeOf<Args>::Signature), ...);
    signature += ")";
    if constexpr (std::is_void_v<Result>)
        signature += "V";
    else
        signature.append(JavaType<Result>::Signature);
    return signature;
}

namespace internal {

jmethodID FindMethod(JNIEnv& env, jclass type, bool isStatic, std::string_view name,
                     const std::string& signature);

// The call itself, for each result type; `target` is the object, or the class of a static method.
template <typename Result>
Result Invoke(JNIEnv& env, bool isStatic, jobject target, jmethodID id, const jvalue* args) {
    if constexpr (std::is_void_v<Result>) {
        isStatic ? env.CallStaticVoidMethodA(static_cast<jclass>(target), id, args)
                 : env.CallVoidMethodA(target, id, args);
    } else if constexpr (std::is_same_v<Result, bool>) {
        return (isStatic ? env.CallStaticBooleanMethodA(static_cast<jclass>(target), id, args)
                         : env.CallBooleanMethodA(target, id, args)) == JNI_TRUE;
    } else if constexpr (std::is_same_v<Result, std::int32_t>) {
        return isStatic ? env.CallStaticIntMethodA(static_cast<jclass>(target), id, args)
                        : env.CallIntMethodA(target, id, args);
    } else {
        static_assert(std::is_same_v<Result, std::optional<std::string>> || std::is_same_v<Result, Object>,
                      "unsupported Java result type");
        jobject value = isStatic ? env.CallStaticObjectMethodA(static_cast<jclass>(target), id, args)
                                 : env.CallObjectMethodA(target, id, args);
        if (env.ExceptionCheck() || !value)
            return Result{};
        if constexpr (std::is_same_v<Result, Object>)
            return Object(env, value);
        else
            return ToUtf8(env, static_cast<jstring>(value));
    }
}

template <typename Result, typename... Args>
Result Call(bool isStatic, jclass type, jobject target, std::string_view method, const Args&... args) {
    JNIEnv& env = Vm::Env();
    LocalFrame frame(env, static_cast<int>(sizeof...(Args)) + 8);
    jmethodID id = FindMethod(env, type, isStatic, method, MethodSignature<Result, Args...>());
    std::array<jvalue, sizeof...(Args) + 1> values{JavaTypeOf<Args>::Argument(env, args)..., jvalue{}};
    if constexpr (std::is_void_v<Result>) {
        Invoke<void>(env, isStatic, target, id, values.data());
        ThrowIfPending(env, method);
    } else {
        Result result = Invoke<Result>(env, isStatic, target, id, values.data());
        ThrowIfPending(env, method);
        return result;
    }
}

} // namespace internal

// Calls the instance method `method` of `target`.
template <typename Result = void, typename... Args>
Result Call(const Object& target, std::string_view method, const Args&... args) {
    if (target.IsNull())
        throw JavaError(std::string(method) + ": called on a null object");
    JNIEnv& env = Vm::Env();
    LocalFrame frame(env, 2);
    jclass type = env.GetObjectClass(target.Get());
    return internal::Call<Result>(false, type, target.Get(), method, args...);
}

// Calls the static method `method` of `type`.
template <typename Result = void, typename... Args>
Result CallStatic(const Class& type, std::string_view method, const Args&... args) {
    return internal::Call<Result>(true, type.Get(), type.Get(), method, args...);
}

} // namespace zorvik::java
