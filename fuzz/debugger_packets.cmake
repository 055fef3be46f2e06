# Watches and break conditions run their code up to the interpreter's budget.
target_compile_definitions(${harness} PRIVATE TW_FUZZ_TIME_ALLOWANCE_MS=3000)
