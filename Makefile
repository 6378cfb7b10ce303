# Velmora: `make run` starts the application, `make test` runs every test.
# Both install what is missing (scripts/install-deps) and build first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test test-sqlite test-postgres fuzz bench bench-postgres screenshots package format clean

all: build

deps:
	./scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/velmora

# Ends with the ten slowest test programs of both runs (passed or not) and their share of the
# time ctest allows them (cmake/TestTimeouts.cmake).
test: build
	@rm -f $(BUILD)/Testing/sqlite.xml $(BUILD)/Testing/postgres.xml
	@status=0; $(MAKE) --no-print-directory test-sqlite test-postgres || status=$$?; \
	  ./scripts/slowest-tests $(BUILD) $(BUILD)/Testing/sqlite.xml $(BUILD)/Testing/postgres.xml; \
	  exit $$status

test-sqlite:
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS) \
	  --output-junit Testing/sqlite.xml

# The data and window tests once more against a throwaway PostgreSQL cluster.
test-postgres:
	./scripts/with-test-postgres sh -c 'cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS) -L postgres --output-junit Testing/postgres.xml'

# A few minutes of fuzzing the workbook reader; new inputs worth keeping go into the saved corpus.
FUZZ_SECONDS ?= 180
fuzz: build
	./scripts/fuzz-workbook $(BUILD) $(FUZZ_SECONDS)

# A picture of every window at its default size under Xvfb with a window manager.
screenshots: build
	./scripts/screenshots $(BUILD)

bench: build
	./$(BUILD)/bench/velmora-bench

# The measures that apply to a shared server, against a throwaway PostgreSQL cluster.
bench-postgres: build
	./scripts/with-test-postgres sh -c 'VELMORA_BENCH_POSTGRES="$$VELMORA_TEST_POSTGRES" ./$(BUILD)/bench/velmora-bench'

# A Debian package in $(BUILD)/: both programs, desktop entry, icon and manual pages.
package: build
	cmake --build $(BUILD) --target package

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
