# Quick start: `make demo` and `make test`. Both install what is missing
# (Debian packages, when run as root), configure and build into build/.

PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev \
            qt6-base-dev qt6-multimedia-dev fonts-dejavu-core \
            libsndfile1-dev libmpg123-dev libvorbis-dev libogg-dev libsoxr-dev libcairo2-dev libfftw3-dev \
            xvfb xauth zsh
# The recordings the realistic sets are made of (make demo, make quality).
REALISTIC_SOUNDS := sound-theme-freedesktop deepin-sound-theme heroes-sound-effects \
                    colobot-common-sounds asterisk-core-sounds-en-wav
JOBS ?= 2
CMAKE_FLAGS ?=
# WERROR=ON (CI): warnings in product code fail the Release build.
WERROR ?= OFF

.PHONY: all deps build test test-release test-asan test-tsan test-cluster demo bench quality fuzz package clean

all: build

# Installs the packages of $(1) that are missing (as root); otherwise runs $(2).
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    $(2); \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES),echo "missing packages:$$missing (run as root to install them)"; exit 1)

build/build.ninja: | deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHARKLING_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

build-asan/build.ninja: | deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARKLING_SANITIZE=ON $(CMAKE_FLAGS)

test-release: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/sanitizers/lsan.supp \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE no-asan

# ThreadSanitizer: only the start/stop stress test of the search core.
build-tsan/build.ninja: | deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARKLING_TSAN=ON $(CMAKE_FLAGS)

test-tsan: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS) --target harkling_core_stress_tests
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -L tsan

# The plain Release run goes last, so its summary closes the output.
test: test-tsan test-asan test-release

# The Slurm array and GNU parallel recipes of tools/cluster, for real on a
# one-node cluster on this machine (root; skips in one line when the daemons
# cannot start here).
CLUSTER_PACKAGES := slurm-wlm munge parallel
test-cluster: build
	$(call install_missing,$(CLUSTER_PACKAGES),true)
	tools/cluster/test-cluster.sh build

# Writes the demo data set to build/demo, runs both searches on it and
# prints each known insertion beside what was found.
demo: PACKAGES += $(REALISTIC_SOUNDS)
demo: build
	sh tools/demo.sh build

# A Debian package of the programs, libraries, man pages, completions and
# menu entry, built for /usr without the tests into build-package/.
package: PACKAGES += dpkg-dev file
build-package/build.ninja: | deps
	cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

package: deps build-package/build.ninja
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB
	@ls build-package/harkling_*.deb

# Benchmarks against the speed yardsticks of ../shared/bench; never tests.
# The archive and decoding benchmarks cut and convert their data with sox
# and take peak sizes with /usr/bin/time; the landmark benchmark's samples
# are the realistic sets' recordings.
bench: PACKAGES += sox time $(REALISTIC_SOUNDS)
bench: build
	cmake --build build -j $(JOBS) --target floor_tones floor_filters
	build/bin/tone_bench --wav build/bench-floor/tone_bench_input.wav
	build/bin/sound_bench --wav build/bench-floor/sound_bench_input.wav
	build/bin/specmatch_bench --wav build/bench-floor/specmatch_bench_input.wav
	build/bin/specmatch_bench --wav build/bench-floor/specmatch_bench_input.wav --memory 100
	build/bin/landmark_bench --wav build/bench-floor/landmark_bench_input.wav
	build/bin/landmark_bench --wav build/bench-floor/landmark_bench_input.wav --memory 100
	build/bin/landmark_bench --wav build/bench-floor/landmark_bench_input.wav --memory 1000
	build/bin/tune_bench --wav build/bench-floor/tune_bench_input.wav --minutes 120 --samples 10
	build/bin/tune_bench --wav build/bench-floor/tune_bench_input.wav --minutes 120 --samples 10 --matcher spectral
	build/bin/tune_bench --wav build/bench-floor/tune_bench_input.wav --minutes 120 --samples 100 --matcher spectral --peak-aim 64
	bench/archive_bench.sh build
	bench/decode_bench.sh build

# Reports of quality, never tests, written to build/quality: found and
# false finds of the sound matchers on the look-alike and demo sets, the
# DTMF tape and talk-off reports (dtmf-quality), then
# every matcher on realistic sets (harkling-realistic, one per seed; the
# MP3 variant by lame) per variant: at the best threshold, and tuned on the
# first half of each input and scored on the second (realistic-report).
# QUALITY_SEEDS are among the seeds the matchers' parameters were chosen on
# (1 to 3); HELDOUT_SEEDS were never looked at while choosing, their table
# comes apart.
QUALITY_SEEDS ?= 1 2
HELDOUT_SEEDS ?= 11 12
quality: PACKAGES += $(REALISTIC_SOUNDS) lame
quality: build
	cd build && ./bin/lookalike-report --dir quality
	cd build && ./bin/dtmf-quality --dir quality/dtmf
	for s in $(QUALITY_SEEDS) $(HELDOUT_SEEDS); do build/bin/harkling-realistic --seed $$s build/quality/realistic-$$s || exit 1; done
	@echo "realistic sets of the seeds the parameters were chosen on: $(QUALITY_SEEDS)"
	build/bin/realistic-report $(foreach s,$(QUALITY_SEEDS),build/quality/realistic-$(s))
	@echo "realistic sets of held-out seeds: $(HELDOUT_SEEDS)"
	build/bin/realistic-report $(foreach s,$(HELDOUT_SEEDS),build/quality/realistic-$(s))

# libFuzzer targets (fuzz/), built with clang into build-fuzz and run one
# after another at the lowest priority, each until FUZZ_RUNS executions or
# FUZZ_SECONDS, whichever comes first. The committed seeds in fuzz/corpus
# start each run; what it learns stays in build-fuzz/corpus, findings go to
# build-fuzz/findings. Not part of `make test`.
FUZZ_TARGETS := wav_open_fuzz motifscan_process_fuzz motifscan_learn_fuzz dialwatch_process_fuzz cli_options_fuzz \
                annotations_fuzz thresholds_fuzz input_list_fuzz specmatch_learn_fuzz landmark_learn_fuzz
FUZZ_RUNS ?= 1000000
FUZZ_SECONDS ?= 900
# The learner targets keep their learners between inputs (fuzz/learner_fuzz.h),
# so every input that learns looks like a leak to the per-input check, whose
# heap scan then cost six times the learning; a leak still shows when the
# run ends. Their inputs are bounded to what the target reads: three choice
# bytes, a format record and the PCM it takes.
FUZZ_LEARNER_OPTIONS := -detect_leaks=0
fuzz: PACKAGES += clang libfuzzer-14-dev

build-fuzz/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DHARKLING_FUZZ=ON -DHARKLING_GUI=OFF $(CMAKE_FLAGS)

fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@mkdir -p build-fuzz/findings; failed=""; \
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t; echo "== $$t"; \
	  case $$t in \
	    specmatch_learn_fuzz) options="$(FUZZ_LEARNER_OPTIONS) -max_len=8213";; \
	    landmark_learn_fuzz) options="$(FUZZ_LEARNER_OPTIONS) -max_len=4117";; \
	    *) options="-max_len=65536";; \
	  esac; \
	  nice -n 19 build-fuzz/bin/$$t -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) $$options \
	    -print_final_stats=1 -artifact_prefix=build-fuzz/findings/$$t- \
	    build-fuzz/corpus/$$t fuzz/corpus/$$t 2>build-fuzz/$$t.log || failed="$$failed $$t"; \
	  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss)' build-fuzz/$$t.log; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz findings:$$failed (see build-fuzz/findings)"; exit 1; fi

clean:
	rm -rf build build-asan build-tsan build-fuzz build-package
