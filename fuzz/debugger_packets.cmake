# Watches and break conditions run their code for up to a second a request.
target_compile_definitions(${harness} PRIVATE TW_FUZZ_TIME_ALLOWANCE_MS=3000)
