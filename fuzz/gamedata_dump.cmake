target_link_libraries(${harness} PRIVATE tw_gamedata)
