# Seconds ctest lets each test program run before it stops it. Each is five times what the
# program takes on a quiet machine (at least a minute), so that a machine kept busy by other
# work (a shared build server, several builds at once) still passes and only a hang is stopped;
# `make test` lists the ten slowest programs with their share of this time. A program not named
# here gets the default. The ones below fill registers of thousands of persons row after row; at
# a load average of 15-20 on two cores they took over 300 s (tst_keyset, tst_registercounts on
# PostgreSQL) and 250 s (tst_namegrams).
set(VELMORA_TEST_TIMEOUT_DEFAULT 900)
set(VELMORA_TEST_TIMEOUT_tst_keyset 1800)
set(VELMORA_TEST_TIMEOUT_tst_namegrams 1200)
set(VELMORA_TEST_TIMEOUT_tst_registercounts 1500)
set(VELMORA_TEST_TIMEOUT_tst_person_import 1800)
set(VELMORA_TEST_TIMEOUT_tst_keyreader 1200)
# Starts LibreOffice twice, which takes half a minute or more on a busy machine.
set(VELMORA_TEST_TIMEOUT_tst_csv_spreadsheets 900)
