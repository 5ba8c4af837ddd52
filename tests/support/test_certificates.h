#pragma once
// Certificates made at test time by a certificate authority of the test's own, with the
// `openssl` command: one the authority signed for this machine's loopback names, and three
// that a client must refuse (self-signed, expired, made out to another host name).
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "tools/standin-site/standin_site.h"

namespace TestSupport {

class TestCertificates {
 public:
  TestCertificates() {
    ok_ = dir_.isValid() &&
          Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
               "-keyout", File("ca.key"), "-out", File("ca.pem"), "-days", "2", "-subj", "/CN=Zorla Test Authority"}) &&
          Signed("good", "subjectAltName=IP:127.0.0.1,DNS:localhost", "2") &&
          Signed("expired", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-1") &&
          Signed("otherhost", "subjectAltName=DNS:other.example", "2") &&
          Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
               "-keyout", File("selfsigned.key"), "-out", File("selfsigned.pem"), "-days", "2", "-subj",
               "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  }

  // True when every certificate was made.
  bool Ok() const { return ok_; }
  // The authority's certificate, for the client to trust.
  std::string Authority() const { return Path("ca.pem"); }
  // "good", "expired", "otherhost" or "selfsigned".
  StandinSite::TlsFiles Files(const std::string& name) const {
    return {Path(name + ".pem"), Path(name + ".key")};
  }

 private:
  std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
  QString File(const std::string& name) const { return QString::fromStdString(Path(name)); }

  static bool Run(const QStringList& args) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", args);
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
  }

  // A key and a certificate for `name`, signed by the authority, valid for `days` from now
  // (a negative count makes one that has expired).
  bool Signed(const std::string& name, const std::string& extension, const char* days) {
    { std::ofstream(Path(name + ".ext")) << extension << "\n"; }
    return Run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                File(name + ".key"), "-out", File(name + ".csr"), "-subj", "/CN=" + QString::fromStdString(name)}) &&
           Run({"x509", "-req", "-in", File(name + ".csr"), "-CA", File("ca.pem"), "-CAkey", File("ca.key"),
                "-CAcreateserial", "-out", File(name + ".pem"), "-days", days, "-extfile", File(name + ".ext")});
  }

  QTemporaryDir dir_;
  bool ok_ = false;
};

}  // namespace TestSupport
