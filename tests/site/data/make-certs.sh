#!/bin/sh
# Makes the test certificate authority and the server certificates the site tests use. Run once;
# the results are kept in the repository and are valid for 100 years.
#   ca.pem / ca.key                 test certificate authority
#   server.pem / server.key         127.0.0.1 and localhost, issued by the test CA
#   wronghost.pem / wronghost.key   wrong.example.invalid, issued by the test CA
#   selfsigned.pem / selfsigned.key 127.0.0.1 and localhost, signed by itself
set -eu
cd "$(dirname "$0")"
days=36500
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days $days -subj "/CN=Quorlet Test CA" \
    -keyout ca.key -out ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

issue() { # name subject-alt-names
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$tmp/$1.csr"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n' >"$tmp/$1.ext"
    printf 'extendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$2" >>"$tmp/$1.ext"
    openssl x509 -req -in "$tmp/$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days $days \
        -extfile "$tmp/$1.ext" -out "$1.pem"
}
issue server "IP:127.0.0.1,DNS:localhost"
issue wronghost "DNS:wrong.example.invalid"
rm -f ca.srl

openssl req -x509 -newkey rsa:2048 -nodes -days $days -subj "/CN=127.0.0.1" \
    -keyout selfsigned.key -out selfsigned.pem \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -addext "extendedKeyUsage=serverAuth"
