# -DOMP_SANITIZE=ON builds everything with AddressSanitizer and UBSan;
# -DOMP_SANITIZE=thread with ThreadSanitizer (which cannot share a build
# with ASan).
set(OMP_SANITIZE OFF CACHE STRING "ON (ASan and UBSan), thread (TSan) or OFF")
set_property(CACHE OMP_SANITIZE PROPERTY STRINGS OFF ON thread)
if(OMP_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(OMP_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
