# kestrova-cli in a container: built from this tree on Debian 12, run as an
# unprivileged user with the renderer as the entry point.
#
#   podman build -t kestrova-cli -f Containerfile .     (or: docker build -t kestrova-cli -f Containerfile .)
#   podman run --rm --user "$(id -u):$(id -g)" -v "$PWD/photos:/data:Z" kestrova-cli \
#     render --look grunge --out-dir /data/out /data/photo.jpg
# (rootless podman: --userns=keep-id in place of --user). scripts/container.sh
# builds it on a Debian 12 base made by mmdebstrap when no debian:12 image is at hand.

FROM debian:12 AS build
ENV DEBIAN_FRONTEND=noninteractive
# The packages come from the project's one list.
COPY scripts/deps.sh /src/scripts/deps.sh
# (The package lists stay in this stage: the run-time check below reads them.)
RUN /src/scripts/deps.sh --only build
COPY . /src
RUN cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_GUI=OFF \
    && cmake --build /build \
    && cmake --install /build --prefix /usr/local
# The run-time packages must cover every library the renderer links.
RUN /src/scripts/deps.sh --check-runtime /usr/local/bin/kestrova-cli

FROM debian:12
ENV DEBIAN_FRONTEND=noninteractive
COPY scripts/deps.sh /tmp/deps.sh
RUN /tmp/deps.sh --only runtime && rm -rf /var/lib/apt/lists/* /tmp/deps.sh \
    && groupadd --gid 10001 kestrova \
    && useradd --uid 10001 --gid 10001 --create-home --shell /usr/sbin/nologin kestrova \
    && mkdir -p /data && chown kestrova:kestrova /data
COPY --from=build /usr/local/bin/kestrova-cli /usr/local/bin/kestrova-cli
COPY --from=build /usr/local/share/kestrova /usr/local/share/kestrova
USER 10001:10001
# The preset store and the settings live in the container's /tmp, whatever
# user it runs as: a user without an entry in /etc/passwd would otherwise get
# the working folder as its home, and the mounted photo folder would gain them.
ENV HOME=/tmp
WORKDIR /data
ENTRYPOINT ["/usr/local/bin/kestrova-cli"]
CMD ["--help"]
