# Read by CTest after the test programs' discovered tests: the tests that
# measure time against the wall clock run with no other test beside them.
set_tests_properties(DosboxMusic.InstallPlaysTheTuneAsTheHostDoesAndTheClockKeepsTime
                     PROPERTIES RUN_SERIAL TRUE)
