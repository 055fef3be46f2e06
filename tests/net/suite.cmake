# The thousand-packet reliable exchange with a Python peer takes tens of seconds of
# resend time: it is a ctest entry of its own, so it runs beside the rest of the suite.
set_tests_properties(net PROPERTIES ENVIRONMENT "GTEST_FILTER=-ReliableExchange.*")
add_test(NAME net_reliable_exchange COMMAND net_tests --gtest_filter=ReliableExchange.*)
set_tests_properties(net_reliable_exchange PROPERTIES LABELS net TIMEOUT 300 COST 300)
# The connect's time-out is waited on a held clock.
tw_hold_clock(net_tests POLL)
# A socket option made to fail, and the datagrams' destinations (poll_sets_test.cpp).
target_link_options(net_tests PRIVATE -Wl,--wrap=setsockopt -Wl,--wrap=sendto)
