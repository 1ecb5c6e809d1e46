#!/usr/bin/env bash
# Makes the site the program saves from in its namespace (see in-site.sh): a certificate
# authority of its own and a server certificate for the site's host names, an /etc/hosts
# that sends them to the site's address, and one public post: a page whose video meta tags
# name a clip that the site serves.
#
#   make-site.sh SITE
# Prints the post's link.
set -euo pipefail
site=$1
readonly page_host=www.example.org media_host=media.example.org address=203.0.113.10
mkdir -p "$site/web/$page_host/watch" "$site/web/$media_host/clips"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Desktop suite test authority" \
  -keyout "$site/ca.key" -out "$site/ca.pem" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$page_host" -keyout "$site/server.key" \
  -out "$site/server.csr" 2>/dev/null
openssl x509 -req -in "$site/server.csr" -CA "$site/ca.pem" -CAkey "$site/ca.key" -CAcreateserial \
  -days 2 -out "$site/server.pem" \
  -extfile <(printf "subjectAltName=DNS:%s,DNS:%s\nextendedKeyUsage=serverAuth\n" "$page_host" "$media_host") \
  2>/dev/null
printf "127.0.0.1 localhost\n%s %s %s\n" "$address" "$page_host" "$media_host" >"$site/hosts"

# A minute of a picture that changes with every frame, with a tone: still playing while a
# suite moves it from the viewer to picture in picture and looks at it there.
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:duration=60 -f lavfi \
  -i sine=frequency=440:duration=60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac \
  -shortest -movflags +faststart "$site/web/$media_host/clips/harbour.mp4"
cat >"$site/web/$page_host/watch/harbour.html" <<PAGE
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>The harbour at dawn</title>
<meta property="og:title" content="The harbour at dawn">
<meta property="og:type" content="video.other">
<meta property="og:video:secure_url" content="https://$media_host/clips/harbour.mp4">
</head>
<body><p>Boats leaving the harbour.</p></body>
</html>
PAGE
echo "https://$page_host/watch/harbour.html"
