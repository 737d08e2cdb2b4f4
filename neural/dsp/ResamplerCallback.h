#pragma once

#include <memory>
#include <type_traits>

namespace neural
{
// A non-owning reference to a callable taking (float** in, float** out, int n): what the
// resampler hands its inner-rate chunks to. Made from any callable without allocating; the
// callable must outlive the reference (pass a lambda straight into the call that uses it).
class ResamplerCallback
{
public:
    using Function = void (*)(float**, float**, int);

    template <typename Callable>
        requires(!std::is_same_v<std::remove_cvref_t<Callable>, ResamplerCallback>
                 && std::is_invocable_v<Callable&, float**, float**, int>)
    ResamplerCallback(Callable&& callable) noexcept // NOLINT: converting on purpose
    {
        if constexpr (std::is_convertible_v<Callable, Function>)
        {
            // Functions and lambdas without captures: keep the plain function pointer.
            target.function = static_cast<Function>(callable);
            invoke = [](Target t, float** in, float** out, int n) { t.function(in, out, n); };
        }
        else
        {
            target.object = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
            invoke = [](Target t, float** in, float** out, int n) {
                (*static_cast<std::remove_reference_t<Callable>*>(t.object))(in, out, n);
            };
        }
    }

    void operator()(float** in, float** out, int n) const { invoke(target, in, out, n); }

private:
    union Target
    {
        void* object;
        Function function;
    };
    Target target{};
    void (*invoke)(Target, float**, float**, int) = nullptr;
};
} // namespace neural
