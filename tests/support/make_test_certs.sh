#!/bin/sh
# Makes the certificates of the TLS tests in DIR with the openssl command: a CA (ca.pem), and
# three server files of key, certificate and chain for the test FTP server:
#   server.pem     signed by the CA, for localhost, 127.0.0.1 and ::1
#   wronghost.pem  signed by the CA, for ftp.example.org only
#   selfsigned.pem self-signed, for localhost, 127.0.0.1 and ::1
# EC keys keep it fast.  Usage: make_test_certs.sh DIR
set -eu
dir=${1:?usage: make_test_certs.sh DIR}
cd "$dir"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

key ca.key
openssl req -x509 -new -key ca.key -days 2 -subj "/CN=duduved test CA" -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

# signed NAME SAN: a key and a certificate signed by the CA, in NAME.pem with the CA after them.
signed() {
  key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=$3" -out "$1.csr"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.crt" 2>/dev/null
  cat "$1.key" "$1.crt" ca.pem > "$1.pem"
}
signed server "DNS:localhost,IP:127.0.0.1,IP:::1" localhost
signed wronghost "DNS:ftp.example.org" ftp.example.org

key selfsigned.key
openssl req -x509 -new -key selfsigned.key -days 2 -subj "/CN=localhost" -out selfsigned.crt \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"
cat selfsigned.key selfsigned.crt > selfsigned.pem
